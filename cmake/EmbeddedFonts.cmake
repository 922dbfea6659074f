# The font files that Velmor embeds, taken from the Debian packages that tools/install_deps.sh
# installs (they are not kept in the repository). Each entry is "package:file name".
set(VELMOR_FONT_FILES
    fonts-roboto-unhinted:Roboto-Light.ttf
    fonts-roboto-unhinted:Roboto-LightItalic.ttf
    fonts-roboto-unhinted:Roboto-Regular.ttf
    fonts-roboto-unhinted:Roboto-Italic.ttf
    fonts-roboto-unhinted:Roboto-Medium.ttf
    fonts-roboto-unhinted:Roboto-MediumItalic.ttf
    fonts-roboto-unhinted:Roboto-Bold.ttf
    fonts-roboto-unhinted:Roboto-BoldItalic.ttf
    fonts-material-design-icons-iconfont:MaterialIcons-Regular.ttf
    fonts-lato:Lato-Regular.ttf
    fonts-lato:Lato-Bold.ttf
    fonts-lato:Lato-Black.ttf
    fonts-jetbrains-mono:JetBrainsMono-Light.ttf
    fonts-jetbrains-mono:JetBrainsMono-Regular.ttf
    fonts-jetbrains-mono:JetBrainsMono-SemiBold.ttf
    fonts-jetbrains-mono:JetBrainsMono-Bold.ttf
    fonts-dseg:DSEG7Classic-Italic.ttf)

set(_font_paths)
foreach(_entry IN LISTS VELMOR_FONT_FILES)
    string(REPLACE ":" ";" _parts ${_entry})
    list(GET _parts 0 _package)
    list(GET _parts 1 _name)
    execute_process(COMMAND dpkg -L ${_package} OUTPUT_VARIABLE _listing ERROR_QUIET RESULT_VARIABLE _rc)
    set(_found "")
    if(_rc EQUAL 0)
        string(REPLACE "\n" ";" _listing "${_listing}")
        foreach(_path IN LISTS _listing)
            get_filename_component(_base "${_path}" NAME)
            if(_base STREQUAL _name AND EXISTS "${_path}")
                set(_found "${_path}")
                break()
            endif()
        endforeach()
    endif()
    if(NOT _found)
        message(FATAL_ERROR "Font file ${_name} not found: the package ${_package} is missing (run tools/install_deps.sh)")
    endif()
    list(APPEND _font_paths "${_found}")
endforeach()

# FontData::RobotoLight_ttf, FontData::RobotoLight_ttfSize and so on.
juce_add_binary_data(VelmorFontData HEADER_NAME FontData.h NAMESPACE FontData SOURCES ${_font_paths})
set_target_properties(VelmorFontData PROPERTIES POSITION_INDEPENDENT_CODE ON)
