# JUCE's modules are interface libraries whose sources would otherwise be compiled into every
# target that links them. They are compiled once here, into one static library that the
# program's own library, the plug-in formats, the tests and the tools all share.
add_library(juce_shared STATIC)

target_link_libraries(juce_shared
    PRIVATE
        juce::juce_audio_utils
        juce::juce_audio_processors
        juce::juce_audio_formats
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions(juce_shared
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_USE_FLAC=1
        JUCE_INCLUDE_FLAC_CODE=0
        JUCE_USE_OGGVORBIS=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_PLUGINHOST_VST=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    INTERFACE
        $<TARGET_PROPERTY:juce_shared,COMPILE_DEFINITIONS>)

target_include_directories(juce_shared
    INTERFACE
        $<TARGET_PROPERTY:juce_shared,INCLUDE_DIRECTORIES>)

set_target_properties(juce_shared PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# Linux VST2 hosting builds against Debian's FST headers through the SDK's header names.
target_include_directories(juce_shared PRIVATE "${PROJECT_SOURCE_DIR}/source/compat")

# JUCE 7 warns under GCC 12; its own code is not ours to fix.
target_compile_options(juce_shared PRIVATE -w)

# FLAC comes from Debian's libFLAC rather than JUCE's bundled copy.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CINDERHOLD_FLAC REQUIRED IMPORTED_TARGET flac)
target_link_libraries(juce_shared PUBLIC PkgConfig::CINDERHOLD_FLAC)

# Debian's JUCE builds against the system's libpng and libjpeg and links them only into targets
# made by its own juce_add_* functions.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(juce_shared PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
