# Fails when a lambda body of the signal path is compiled out of line. The loops over
# samples call their steps through lambdas, each marked JOXTRAM_LAMBDA_INLINE
# (Source/dsp/SimdDispatch.h); one the compiler still leaves as a function of its own is
# a call per sample, built for plain SSE2 even inside a stage's AVX2 build.
#
#   cmake -DNM=<nm> -DOBJECTS="<object>|<object>|..." -P CheckSignalPathInlining.cmake
#
# OBJECTS: the signal path's objects (Source/dsp and the processor's block road).

string(REPLACE "|" ";" objects "${OBJECTS}")
set(found "")
set(checked 0)
foreach(object IN LISTS objects)
    if(NOT object MATCHES "\\.o(bj)?$")
        continue()
    endif()
    execute_process(COMMAND "${NM}" -C --defined-only "${object}"
        OUTPUT_VARIABLE symbols
        RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${NM} could not read ${object}")
    endif()
    math(EXPR checked "${checked} + 1")
    string(REPLACE "\n" ";" lines "${symbols}")
    foreach(line IN LISTS lines)
        # A lambda's body ("...::{lambda(float, float)#1}::operator()(...)") or the plain
        # function a captureless one converts to ("...::_FUN(...)"), defined here as code.
        if(line MATCHES "^[0-9a-f]* [tTwW] (.*\\{lambda\\([^}]*#[0-9]+\\}::(operator\\(\\)|_FUN).*)$")
            get_filename_component(name "${object}" NAME)
            string(APPEND found "  ${name}: ${CMAKE_MATCH_1}\n")
        endif()
    endforeach()
endforeach()

if(checked EQUAL 0)
    message(FATAL_ERROR "no objects to check")
endif()
if(NOT found STREQUAL "")
    message(FATAL_ERROR "Lambda bodies of the signal path compiled out of line (mark each JOXTRAM_LAMBDA_INLINE):\n${found}")
endif()
message(STATUS "${checked} objects of the signal path hold no lambda body out of line")
