# The SDK that `cmake --install <build> --prefix <p>` makes and `cpack -G ZIP`
# packs as one archive:
#   include/zvssn31.h                  the public header
#   include/zvscsn10.h                 the converter library's entries and
#                                      character sets, for callers that
#                                      look deeper than the header
#   bin/zvssn31.dll                    the library, shipped beside a program
#   bin/zvscsn10.dll, bin/zvscsn10.tbl the converter and its table, which
#                                      the character services load
#   lib/libzvssn31.dll.a               import library for mingw-w64
#   lib/zvssn31.lib                    import library for Microsoft's linker
#   lib/cmake/zvssn31/                 find_package(zvssn31): zvssn31::zvssn31,
#                                      and mingw-i686.cmake, the toolchain
#                                      file a consumer configures with
#   lib/pkgconfig/zvssn31.pc           pkg-config for mingw-w64
#   share/doc/zvssn31/reference/       the reference (HTML) of every export,
#                                      when doxygen made it (cmake/docs.cmake)
# Nothing in it names the prefix, so the tree works wherever it is unpacked.
# Included at the end of the top CMakeLists.txt, when every target is known.
include(CMakePackageConfigHelpers)

set(ZVS_PACKAGE_DIR lib/cmake/zvssn31)
set(ZVS_SDK_GEN ${CMAKE_BINARY_DIR}/sdk)

install(FILES ${PROJECT_SOURCE_DIR}/include/zvssn31.h
              ${PROJECT_SOURCE_DIR}/converter/zvscsn10.h
        DESTINATION include)
# The DLL only: the linker's own import library lacks the decorated names
# (see syssrv/CMakeLists.txt), so the two made from the .def file go instead.
install(FILES $<TARGET_FILE:zvssn31> DESTINATION bin)
install(FILES ${ZVS_IMPORT_LIBRARIES} DESTINATION lib)

# The converter library, with its table beside it (where it is copied in the
# build too).
install(FILES $<TARGET_FILE:zvscsn10> $<TARGET_FILE_DIR:zvscsn10>/zvscsn10.tbl
        DESTINATION bin)
# What a program ships beside itself, relative to the prefix.
set(ZVS_RUNTIME_FILES bin/zvssn31.dll bin/zvscsn10.dll bin/zvscsn10.tbl)

configure_file(${CMAKE_CURRENT_LIST_DIR}/zvssn31Config.cmake.in
               ${ZVS_SDK_GEN}/zvssn31Config.cmake @ONLY)
# 3.x asks for 3.y with y <= 1; a 64-bit consumer is told the package does
# not fit (the file checks the pointer size it was made with).
write_basic_package_version_file(${ZVS_SDK_GEN}/zvssn31ConfigVersion.cmake
                                 VERSION ${PROJECT_VERSION}
                                 COMPATIBILITY SameMajorVersion)
# The package was made for i686 Windows: a consumer that configures with
# its host compiler is told "version 3.1.0 (32bit)" does not fit. So the
# toolchain file we build with goes along, and nothing of this repository
# is needed to use the SDK.
install(FILES ${ZVS_SDK_GEN}/zvssn31Config.cmake
              ${ZVS_SDK_GEN}/zvssn31ConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/mingw-i686.cmake
        DESTINATION ${ZVS_PACKAGE_DIR})

if(TARGET docs)
  install(DIRECTORY ${ZVS_REFERENCE_HTML}/ DESTINATION share/doc/zvssn31/reference)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/zvssn31.pc.in ${ZVS_SDK_GEN}/zvssn31.pc @ONLY)
install(FILES ${ZVS_SDK_GEN}/zvssn31.pc DESTINATION lib/pkgconfig)

# cpack -G ZIP: the same tree under one folder zvssn31-<version>-win32/.
set(CPACK_PACKAGE_NAME ${PROJECT_NAME})
set(CPACK_PACKAGE_VENDOR ${PROJECT_NAME})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "System services of the script runtime for 32-bit Windows")
set(CPACK_PACKAGE_FILE_NAME ${PROJECT_NAME}-${PROJECT_VERSION}-win32)
set(CPACK_GENERATOR ZIP)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
