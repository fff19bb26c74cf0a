// The client library other programs load to start, query and drive Vek.
// Its exported functions arrive with the API client; the library already
// builds so the deliverable exists.
