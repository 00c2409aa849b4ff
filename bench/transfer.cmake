# The test servers' fixture hashes its test user's password with libcrypt.
target_link_libraries(bench_transfer_bench PRIVATE crypt)
