# Run after JUCE writes the LV2 bundle's dsp.ttl. JUCE 7.0.5 declares each parameter over its
# plain range (a choice of four runs from 0 to 3) and reads the values a host sends as plain
# values, but writes the scale points of a discrete parameter as normalised values (0, 0.333,
# 0.667, 1). A host that offers the labels would send 1 for the fourth choice, which the plug-in
# reads as the second. Here each scale point gets the plain value of its step: the declared
# minimum plus its position. Running the step again changes nothing.
cmake_minimum_required(VERSION 3.22)
file(READ "${TTL}" ttl)

set(patched "")
while(TRUE)
    string(FIND "${ttl}" "lv2:scalePoint " at)
    if(at EQUAL -1)
        break()
    endif()

    # The declared range is the last one written before these scale points.
    string(SUBSTRING "${ttl}" 0 ${at} head)
    string(FIND "${head}" "lv2:minimum " rangeAt REVERSE)
    if(rangeAt EQUAL -1)
        message(FATAL_ERROR "dsp.ttl: scale points without a declared range: ${TTL}")
    endif()
    string(SUBSTRING "${head}" ${rangeAt} -1 rangeText)
    if(NOT rangeText MATCHES "^lv2:minimum ([^ \t\n;]+)[ \t\n]*;[ \t\n]*lv2:maximum ([^ \t\n;]+)")
        message(FATAL_ERROR "dsp.ttl: cannot read the range before the scale points: ${rangeText}")
    endif()
    set(minimum "${CMAKE_MATCH_1}")
    set(maximum "${CMAKE_MATCH_2}")
    if(NOT minimum MATCHES "^-?[0-9]+$" OR NOT maximum MATCHES "^-?[0-9]+$")
        message(FATAL_ERROR "dsp.ttl: scale points over a range that is not whole steps (${minimum} to ${maximum}): ${TTL}")
    endif()

    string(APPEND patched "${head}")
    string(SUBSTRING "${ttl}" ${at} -1 ttl)

    # The scale points run to the end of the statement.
    string(FIND "${ttl}" " .\n" end)
    string(SUBSTRING "${ttl}" 0 ${end} points)
    string(SUBSTRING "${ttl}" ${end} -1 ttl)

    set(step 0)
    while(TRUE)
        string(FIND "${points}" "rdf:value " valueAt)
        if(valueAt EQUAL -1)
            break()
        endif()
        math(EXPR valueAt "${valueAt} + 10")
        string(SUBSTRING "${points}" 0 ${valueAt} before)
        string(SUBSTRING "${points}" ${valueAt} -1 points)
        string(FIND "${points}" " ;" valueEnd)
        string(SUBSTRING "${points}" ${valueEnd} -1 points)
        math(EXPR plain "${minimum} + ${step}")
        string(APPEND patched "${before}${plain}")
        math(EXPR step "${step} + 1")
    endwhile()
    string(APPEND patched "${points}")

    math(EXPR steps "${maximum} - ${minimum} + 1")
    if(NOT step EQUAL steps)
        message(FATAL_ERROR "dsp.ttl: ${step} scale points for the ${steps} steps from ${minimum} to ${maximum}: ${TTL}")
    endif()
endwhile()
string(APPEND patched "${ttl}")

file(WRITE "${TTL}" "${patched}")
