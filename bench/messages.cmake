# The error-text load is compared with a bare tinyxml2 load of the same file.
target_link_libraries(bench_messages_bench PRIVATE tinyxml2::tinyxml2)
