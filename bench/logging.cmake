find_package(spdlog REQUIRED)
target_link_libraries(bench_logging_bench PRIVATE spdlog::spdlog)
