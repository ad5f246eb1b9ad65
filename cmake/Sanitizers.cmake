if(CINDERHOLD_SANITIZER)
    set(_san_flags "-fsanitize=${CINDERHOLD_SANITIZER} -fno-omit-frame-pointer -g")
    string(APPEND CMAKE_C_FLAGS " ${_san_flags}")
    string(APPEND CMAKE_CXX_FLAGS " ${_san_flags}")
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -fsanitize=${CINDERHOLD_SANITIZER}")
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " -fsanitize=${CINDERHOLD_SANITIZER}")
    string(APPEND CMAKE_MODULE_LINKER_FLAGS " -fsanitize=${CINDERHOLD_SANITIZER}")
    # Code under a sanitizer runs several times slower; what waits for a real-time deadline
    # allows for that (a hosted plug-in's child, itself sanitized, answering a block).
    add_compile_definitions(CINDERHOLD_SANITIZED=1)
endif()
