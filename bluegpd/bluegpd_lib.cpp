// The GPS support library the program loads at run time to reach the
// device's GPS. Its five exported functions arrive with the GPS support
// library; the library already builds so the deliverable exists.
