# write_if_changed(FILE TEXT): for the generating scripts (cmake -P), writes TEXT to FILE only
# when FILE does not hold it already, so that what depends on FILE is built again only then.
function(write_if_changed file text)
    set(old "")
    if(EXISTS "${file}")
        file(READ "${file}" old)
    endif()
    if(NOT old STREQUAL text)
        file(WRITE "${file}" "${text}")
    endif()
endfunction()
