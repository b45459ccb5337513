# The package that an outside project finds with find_package(Korvex).
include(CMakePackageConfigHelpers)
set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Korvex)
install(TARGETS VekKernel VekKorvex EXPORT Korvex)
install(DIRECTORY include/ TYPE INCLUDE)
install(EXPORT Korvex NAMESPACE Korvex:: FILE KorvexConfig.cmake DESTINATION ${package_dir})
write_basic_package_version_file(KorvexConfigVersion.cmake COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KorvexConfigVersion.cmake DESTINATION ${package_dir})
