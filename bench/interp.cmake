# Peers of the interpreter benchmark: Lua 5.4 and muparser, benchmark-only.
pkg_check_modules(INTERP_BENCH_PEERS REQUIRED IMPORTED_TARGET lua5.4 muparser)
target_link_libraries(bench_interp_bench PRIVATE PkgConfig::INTERP_BENCH_PEERS)
