# Makes one icon at build time: the built program draws a tree headless and saves the screen,
# then icongen crops and scales the tree.
# cmake -DEDAMARU=... -DICONGEN=... -DORDER=N -DSIZE=PX -DOUT=FILE -P make_icon.cmake
foreach(v EDAMARU ICONGEN ORDER SIZE OUT)
    if(NOT DEFINED ${v})
        message(FATAL_ERROR "make_icon: ${v} is not given")
    endif()
endforeach()
set(keys "${OUT}.keys")
set(snapshot "${OUT}.screen.png")
# The order, Return, then "n" at the question: the program ends with status 1.
file(WRITE "${keys}" "${ORDER}\rn")
file(REMOVE "${snapshot}")
execute_process(
    COMMAND ${CMAKE_COMMAND} -E env --unset=PC98_TRACE --unset=PC98_LINE_RATE
            --unset=PC98_COLORS PC98_DISPLAY=headless "PC98_SNAPSHOT=${snapshot}" --
            "${EDAMARU}"
    INPUT_FILE "${keys}"
    OUTPUT_VARIABLE mirror
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
if(NOT status EQUAL 1 OR NOT EXISTS "${snapshot}")
    message(FATAL_ERROR "make_icon: the program gave '${status}' and no snapshot: ${errors}")
endif()
execute_process(COMMAND "${ICONGEN}" "${snapshot}" "${SIZE}" "${OUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "make_icon: icongen failed")
endif()
file(REMOVE "${keys}" "${snapshot}")
