include(CMakePackageConfigHelpers)

install(TARGETS clirt EXPORT clirtTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/clirt DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT clirtTargets NAMESPACE clirt:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/clirt)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/clirtConfig.cmake.in
  ${PROJECT_BINARY_DIR}/clirtConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/clirt)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/clirtConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/clirtConfig.cmake ${PROJECT_BINARY_DIR}/clirtConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/clirt)

# The pkg-config file finds its prefix from its own place, so the installed
# tree can be moved.
file(RELATIVE_PATH CLIRT_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
configure_file(${PROJECT_SOURCE_DIR}/cmake/clirt.pc.in ${PROJECT_BINARY_DIR}/clirt.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/clirt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
