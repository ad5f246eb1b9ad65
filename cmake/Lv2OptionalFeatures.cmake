# Run after JUCE writes the LV2 bundle's dsp.ttl: URID mapping, options and bounded block
# lengths become optional features, since our entry point supplies them when a host does not.
file(READ "${TTL}" ttl)
string(REPLACE "lv2:requiredFeature\n\t\turid:map ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;"
               "lv2:optionalFeature\n\t\turid:map ,\n\t\topts:options ,\n\t\tbufs:boundedBlockLength ;"
               patched "${ttl}")
if(patched STREQUAL ttl AND NOT ttl MATCHES "lv2:optionalFeature\n\t\turid:map")
    message(FATAL_ERROR "dsp.ttl does not list the features this step expects: ${TTL}")
endif()
file(WRITE "${TTL}" "${patched}")
