# Shared by the toolchain files of the macOS and arm64 Windows rows: the
# folder of the Zig release pinned in zig-release.txt, as TEA_ZIG_RELEASE_DIR,
# installed by scripts/zig_release.sh, which this runs first: it returns at
# once when the folder is there as the script lays it out.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/zig-release.txt tea_zig_version REGEX "^version=")
string(REPLACE "version=" "" tea_zig_version "${tea_zig_version}")
get_filename_component(tea_project_dir ${CMAKE_CURRENT_LIST_DIR}/../.. ABSOLUTE)
set(TEA_ZIG_RELEASE_DIR ${tea_project_dir}/build/toolchains/zig-${tea_zig_version})
execute_process(COMMAND bash ${tea_project_dir}/scripts/zig_release.sh ${TEA_ZIG_RELEASE_DIR}
                RESULT_VARIABLE tea_zig_status OUTPUT_QUIET)
if(NOT tea_zig_status EQUAL 0)
  message(FATAL_ERROR "scripts/zig_release.sh could not install Zig ${tea_zig_version} into ${TEA_ZIG_RELEASE_DIR}")
endif()
