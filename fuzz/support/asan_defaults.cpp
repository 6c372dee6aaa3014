// AddressSanitizer's defaults for every fuzz target (ASAN_OPTIONS still wins).
// A run frees far more than a usual program's step, so the default 256 MB
// quarantine keeps every allocation on fresh pages; 32 MB still holds the
// memory freed by the last few hundred runs for use-after-free reports.
extern "C" const char* __asan_default_options() {
    return "quarantine_size_mb=32:allocator_release_to_os_interval_ms=-1";
}
