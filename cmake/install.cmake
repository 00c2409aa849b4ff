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

# The pkg-config file finds its prefix from its own place, so a tree installed
# with relative directories can be moved. A directory given absolute is where
# it stays; with an absolute library directory the file lies outside the
# prefix and names it, and the prefix is known only when installing
# ("cmake --install --prefix", which may be relative to the directory it
# runs in), so the file is written then, straight into its destination.
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(CLIRT_PC_${dir} "${CMAKE_INSTALL_FULL_${dir}}")
  else()
    set(CLIRT_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(CLIRT_PC_PREFIX "@CLIRT_PC_INSTALL_PREFIX@")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/clirt.pc.in ${PROJECT_BINARY_DIR}/clirt.pc.in @ONLY)
  install(CODE "
    get_filename_component(CLIRT_PC_INSTALL_PREFIX \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
    file(READ \"${PROJECT_BINARY_DIR}/clirt.pc.in\" content)
    string(CONFIGURE \"\${content}\" content @ONLY)
    set(pc \"${CMAKE_INSTALL_LIBDIR}/pkgconfig/clirt.pc\")
    message(STATUS \"Installing: \$ENV{DESTDIR}\${pc}\")
    file(WRITE \"\$ENV{DESTDIR}\${pc}\" \"\${content}\")
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${pc}\")")
else()
  file(RELATIVE_PATH to_prefix ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
  string(REGEX REPLACE "/$" "" to_prefix "${to_prefix}")
  set(CLIRT_PC_PREFIX "\${pcfiledir}/${to_prefix}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/clirt.pc.in ${PROJECT_BINARY_DIR}/clirt.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/clirt.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()
