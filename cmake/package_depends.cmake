# The Debian package's Depends, found by dpkg-shlibdeps from the built program and modules
# (EDAMARU_ELF_FILES); read by cpack through CPACK_PROJECT_CONFIG_FILE.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
    return()
endif()
find_program(EDAMARU_SHLIBDEPS dpkg-shlibdeps REQUIRED)
# dpkg-shlibdeps wants a debian/control beside it; an empty one, in a directory of its own.
string(RANDOM LENGTH 8 edamaru_tag)
set(edamaru_dir "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/shlibdeps-${edamaru_tag}")
file(WRITE "${edamaru_dir}/debian/control" "")
set(edamaru_arguments)
foreach(f IN LISTS EDAMARU_ELF_FILES)
    list(APPEND edamaru_arguments "-e${f}")
endforeach()
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${EDAMARU_SHLIBDEPS} -O ${edamaru_arguments}
    WORKING_DIRECTORY "${edamaru_dir}"
    RESULT_VARIABLE edamaru_status
    OUTPUT_VARIABLE edamaru_output
    ERROR_VARIABLE edamaru_errors)
file(REMOVE_RECURSE "${edamaru_dir}")
if(NOT edamaru_status EQUAL 0 OR NOT edamaru_output MATCHES "shlibs:Depends=([^\n]*)")
    message(FATAL_ERROR "dpkg-shlibdeps failed (${edamaru_status}): ${edamaru_errors}")
endif()
# libdeflate is loaded with dlopen when the first PNG is written, which dpkg-shlibdeps cannot
# see.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${CMAKE_MATCH_1}, libdeflate0 (>= 1.0)")
