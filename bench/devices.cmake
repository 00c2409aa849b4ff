# The ring file is compared with spdlog's basic file sink flushing every line.
find_package(spdlog REQUIRED)
target_link_libraries(bench_devices_bench PRIVATE spdlog::spdlog)
