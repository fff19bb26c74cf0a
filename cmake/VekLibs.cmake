# Helpers that turn each layout folder into a static library named
# vek_<folder with '/' as '_'>, and collect them into one link group.
set(VEK_LIBS "" CACHE INTERNAL "")

function(vek_library dir)
  file(GLOB srcs CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${dir}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  string(REPLACE "/" "_" name "${dir}")
  add_library(vek_${name} STATIC ${srcs})
  target_include_directories(vek_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(NOT name STREQUAL "platform")
    target_link_libraries(vek_${name} PUBLIC vek_platform)
  endif()
  set(VEK_LIBS ${VEK_LIBS} vek_${name} CACHE INTERNAL "")
endfunction()

# vek_all links every layer; the layers call each other through interfaces in
# both directions (kernel and text, for one), so the linker rescans them.
function(vek_finish_libraries)
  add_library(vek_all INTERFACE)
  list(JOIN VEK_LIBS "," joined)
  target_link_libraries(vek_all INTERFACE "$<LINK_GROUP:RESCAN,${joined}>")
endfunction()
