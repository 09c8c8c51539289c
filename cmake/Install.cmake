# `cmake --install`: the public header, the versioned library, a CMake
# package (find_package(algorithmHttpIotEndDecMervon) gives the imported
# target algorithmHttpIotEndDecMervon::algorithmHttpIotEndDecMervon), a
# pkg-config file and the jar. Both descriptions find the installed files
# relative to themselves, so a tree installed with --prefix or moved later
# still works.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(tea_cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/${TEA_LIBRARY_NAME})

# First of all, every file of the library and the archive must be there:
# a check that refused one removed it (cmake/CheckedName.cmake), and an
# install that went on would leave the rest (a DLL's import library, the
# header, the package) in the prefix without it.
set(tea_installed_files $<TARGET_FILE:${TEA_LIBRARY_NAME}> $<TARGET_LINKER_FILE:${TEA_LIBRARY_NAME}>)
if(TEA_BUILD_STATIC)
  list(APPEND tea_installed_files $<TARGET_FILE:${TEA_LIBRARY_NAME}_static>)
endif()
install(CODE "
  foreach(file IN ITEMS ${tea_installed_files})
    if(NOT EXISTS \"\${file}\")
      message(FATAL_ERROR \"\${file} is not in the build folder: a check refused it, or it was never built. \"
                          \"Nothing was installed.\")
    endif()
  endforeach()")

install(TARGETS ${TEA_LIBRARY_NAME} EXPORT ${TEA_LIBRARY_NAME}Targets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# The static library, when built, joins the same package as
# algorithmHttpIotEndDecMervon::static; pkg-config --static gives its flags
# (link with -static to take it rather than the shared one).
if(TEA_BUILD_STATIC)
  install(TARGETS ${TEA_LIBRARY_NAME}_static EXPORT ${TEA_LIBRARY_NAME}Targets
          ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
          INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
endif()
install(FILES ${PROJECT_SOURCE_DIR}/codec/include/tea_codec.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT ${TEA_LIBRARY_NAME}Targets NAMESPACE ${TEA_LIBRARY_NAME}:: DESTINATION ${tea_cmake_dir})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/PackageConfig.cmake.in
  ${PROJECT_BINARY_DIR}/install/${TEA_LIBRARY_NAME}Config.cmake
  INSTALL_DESTINATION ${tea_cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/install/${TEA_LIBRARY_NAME}ConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/install/${TEA_LIBRARY_NAME}Config.cmake
              ${PROJECT_BINARY_DIR}/install/${TEA_LIBRARY_NAME}ConfigVersion.cmake
        DESTINATION ${tea_cmake_dir})

# pkg-config finds the prefix from where the .pc file lies (${pcfiledir}).
set(tea_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}")
  set(TEA_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH tea_pc_up /${tea_pc_dir} /)
  string(REGEX REPLACE "/$" "" tea_pc_up "${tea_pc_up}")
  set(TEA_PC_PREFIX "\${pcfiledir}/${tea_pc_up}")
endif()
foreach(dir LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(TEA_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(TEA_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
configure_file(${PROJECT_SOURCE_DIR}/cmake/PackageConfig.pc.in
  ${PROJECT_BINARY_DIR}/install/${TEA_LIBRARY_NAME}.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/install/${TEA_LIBRARY_NAME}.pc DESTINATION ${tea_pc_dir})

install(FILES ${TEA_JAR} ${TEA_JAR_POM} ${TEA_SOURCES_JAR} DESTINATION ${CMAKE_INSTALL_DATADIR}/java)

# The API documentation goes beside the jar, its sources and its pom.
install(FILES ${TEA_JAVADOC_JAR} DESTINATION ${CMAKE_INSTALL_DATADIR}/java)
