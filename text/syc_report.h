// The system report dispatcher: every subsystem announces what happened by
// raising a report (an id and an optional pointer to data), and this is the
// one place that knows who reacts to which report. The reactions run on the
// caller's thread, in a fixed order: the API server's hook, the settings
// store's flush hold-off for guidance reports, the filter (table 1), then
// the first-stage switch (table 2). A report raised without data through
// SYC_dispatch also runs the second stage. Ids without a reaction are
// accepted and do nothing. The dispatcher keeps no data pointer beyond the
// call; report 252 copies its text.
//
// Callers raise reports with SYC_report_with_data and SYC_report
// (text/syc_intf.h), which lead here.
#pragma once
#include <cstdint>
#include <string>

// The first stage: raises report id with data (may be NULL).
int SYC_dispatch_with_data(int32_t id, const void* data);
// Raises report id without data: the first stage in full, then the second.
int SYC_dispatch(int32_t id);
// The filter at the head of the first stage: true when it consumed the
// report (the first stage ends; a second stage still runs).
bool SYC_report_filter(int32_t id, const void* data);

// Set by report 129 (the maps are ready); cleared at start-up.
bool SYC_maps_ready();
// The notice text built up by report 252 (each text and a line feed):
// answers it and leaves it empty, as the pages that show it do.
std::u16string SYC_take_notice_text();
// The route-layer flag set by report 174: answers it and clears it (the
// navigation map layer on its next draw).
bool SYC_take_route_layer_flag();
// The alternate distance style set or cleared by report 388.
bool SYC_get_alt_distance_style();
// The dispatcher's start-up state: no maps ready, no notice, flags clear,
// the fast-travel notice not yet shown. Run by SYC_init.
void SYC_report_reset();
