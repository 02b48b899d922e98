# The embedded resource table. The order of SOURCES is the order of
# BinaryData::namedResourceList and BinaryData::originalFilenames, which other
# code and stored data rely on: keep it exactly as listed.
#
# The files are produced by the generators in tools/ and committed; the build
# never runs a generator.

set(JOXTRAM_RES ${CMAKE_CURRENT_LIST_DIR}/../Resources)

# Cabinet impulse responses (tools/gen_cab_irs.py). LITHIUM III is embedded on
# purpose although the catalogue rejects it.
set(JOXTRAM_RESOURCES_CABS
    "${JOXTRAM_RES}/ir/ARAGONITE.wav"
    "${JOXTRAM_RES}/ir/BRONZE I.wav"
    "${JOXTRAM_RES}/ir/BRONZE II.wav"
    "${JOXTRAM_RES}/ir/CARBIDE I.wav"
    "${JOXTRAM_RES}/ir/COBALT I.wav"
    "${JOXTRAM_RES}/ir/COBALT II.wav"
    "${JOXTRAM_RES}/ir/COBALT III.wav"
    "${JOXTRAM_RES}/ir/COPPER I.wav"
    "${JOXTRAM_RES}/ir/COPPER II.wav"
    "${JOXTRAM_RES}/ir/COPPER III.wav"
    "${JOXTRAM_RES}/ir/GRAPHITE I.wav"
    "${JOXTRAM_RES}/ir/GRAPHITE II.wav"
    "${JOXTRAM_RES}/ir/IVORY I.wav"
    "${JOXTRAM_RES}/ir/IVORY II.wav"
    "${JOXTRAM_RES}/ir/LITHIUM I.wav"
    "${JOXTRAM_RES}/ir/LITHIUM II.wav"
    "${JOXTRAM_RES}/ir/LITHIUM III.wav"
    "${JOXTRAM_RES}/ir/OBSIDIAN I.wav"
    "${JOXTRAM_RES}/ir/OBSIDIAN II.wav"
    "${JOXTRAM_RES}/ir/OBSIDIAN III.wav"
    "${JOXTRAM_RES}/ir/STEEL I.wav"
    "${JOXTRAM_RES}/ir/STEEL II.wav"
    "${JOXTRAM_RES}/ir/STEEL III.wav"
    "${JOXTRAM_RES}/ir/TUNGSTEN I.wav"
    "${JOXTRAM_RES}/ir/TUNGSTEN II.wav")

# Factory presets (tools/gen-presets.sh), in the order the resource table fixes.
set(JOXTRAM_RESOURCES_PRESETS
    "${JOXTRAM_RES}/presets/00s Chorus Bass.zyr"
    "${JOXTRAM_RES}/presets/Bass Crunch.zyr"
    "${JOXTRAM_RES}/presets/Big Beautiful Reverb.zyr"
    "${JOXTRAM_RES}/presets/Big Lead.zyr"
    "${JOXTRAM_RES}/presets/Chunky Boi.zyr"
    "${JOXTRAM_RES}/presets/Clean Arpeggio.zyr"
    "${JOXTRAM_RES}/presets/Default.zyr"
    "${JOXTRAM_RES}/presets/Marshallesque.zyr"
    "${JOXTRAM_RES}/presets/Metal Machine.zyr"
    "${JOXTRAM_RES}/presets/Mid N Roll.zyr"
    "${JOXTRAM_RES}/presets/Midrange Goodness.zyr"
    "${JOXTRAM_RES}/presets/Modern Rhythm Tone.zyr"
    "${JOXTRAM_RES}/presets/Reverby Lead.zyr"
    "${JOXTRAM_RES}/presets/Rhythm Attack.zyr"
    "${JOXTRAM_RES}/presets/Rhythm Old Radio FX.zyr"
    "${JOXTRAM_RES}/presets/Solo.zyr"
    "${JOXTRAM_RES}/presets/Washy Reverb.zyr"
    "${JOXTRAM_RES}/presets/BEEF 1.zyr"
    "${JOXTRAM_RES}/presets/BEEF 2.zyr"
    "${JOXTRAM_RES}/presets/BEEF 3.zyr"
    "${JOXTRAM_RES}/presets/CRUNCHYNUT.zyr"
    "${JOXTRAM_RES}/presets/DISTANT TIDE CLEAN.zyr"
    "${JOXTRAM_RES}/presets/FAST N THRASH.zyr"
    "${JOXTRAM_RES}/presets/FAST.zyr"
    "${JOXTRAM_RES}/presets/HC RIFF 2.zyr"
    "${JOXTRAM_RES}/presets/HC RIFF.zyr"
    "${JOXTRAM_RES}/presets/HEAVY 1.zyr"
    "${JOXTRAM_RES}/presets/HEAVY 2.zyr"
    "${JOXTRAM_RES}/presets/HEAVY 3.zyr"
    "${JOXTRAM_RES}/presets/HEAVY 4.zyr"
    "${JOXTRAM_RES}/presets/HIGHER PLACE CLEAN.zyr"
    "${JOXTRAM_RES}/presets/LEAD N KICKIN.zyr"
    "${JOXTRAM_RES}/presets/RIFF CITY.zyr"
    "${JOXTRAM_RES}/presets/RIFF MACHINE.zyr"
    "${JOXTRAM_RES}/presets/SOLO MACHINE.zyr")

# Logo and icons (tools/imagegen).
set(JOXTRAM_RESOURCES_ICONS
    "${JOXTRAM_RES}/images/zyrLAB_logo_license.png"
    "${JOXTRAM_RES}/images/JOX_7170_ICON.png"
    "${JOXTRAM_RES}/images/JOX_ICON_AMP_OFF.png"
    "${JOXTRAM_RES}/images/JOX_ICON_AMP_ON.png"
    "${JOXTRAM_RES}/images/JOX_ICON_CAB_OFF.png"
    "${JOXTRAM_RES}/images/JOX_ICON_CAB_ON.png"
    "${JOXTRAM_RES}/images/JOX_ICON_PED_OFF.png"
    "${JOXTRAM_RES}/images/JOX_ICON_PED_ON.png"
    "${JOXTRAM_RES}/images/JOX_ICON_SFX_OFF.png"
    "${JOXTRAM_RES}/images/JOX_ICON_SFX_ON.png"
    "${JOXTRAM_RES}/images/JOX_KLEAN_ICON.png"
    "${JOXTRAM_RES}/images/JOXTRAM_ICON.png"
    "${JOXTRAM_RES}/images/TUNER_ICON.png")

# Typefaces (tools/fetch-fonts.sh).
set(JOXTRAM_RESOURCES_FONTS
    "${JOXTRAM_RES}/fonts/JostBlack.ttf"
    "${JOXTRAM_RES}/fonts/MontserratBold.ttf"
    "${JOXTRAM_RES}/fonts/MontserratLight.ttf"
    "${JOXTRAM_RES}/fonts/MontserratMedium.ttf")

# View artwork (tools/imagegen).
set(JOXTRAM_RESOURCES_ARTWORK
    "${JOXTRAM_RES}/images/CAB_BG.png"
    "${JOXTRAM_RES}/images/CAB_EQLED_ON.png"
    "${JOXTRAM_RES}/images/CAB_SLIDER_BLUE.png"
    "${JOXTRAM_RES}/images/CAB_SLIDER_GREEN.png"
    "${JOXTRAM_RES}/images/CAB_SLIDER_OFF.png"
    "${JOXTRAM_RES}/images/CAB_SLIDER_PINK.png"
    "${JOXTRAM_RES}/images/CAB_SLIDER_WHITE.png"
    "${JOXTRAM_RES}/images/CAB_BRASKLED_ON.png"
    "${JOXTRAM_RES}/images/JOX_6505_ALL_ON.png"
    "${JOXTRAM_RES}/images/JOX_6505_POWER_ON.png"
    "${JOXTRAM_RES}/images/JOX_AMP_6505_BG.png"
    "${JOXTRAM_RES}/images/JOX_AMP_6505_KNOB.png"
    "${JOXTRAM_RES}/images/JOX_AMP_KLEAN_BG.png"
    "${JOXTRAM_RES}/images/JOX_AMP_KLEAN_KNOB.png"
    "${JOXTRAM_RES}/images/JOX_AMP_KLEAN_LED.png"
    "${JOXTRAM_RES}/images/JOX_PEDALS_BG.png"
    "${JOXTRAM_RES}/images/JOX_PEDALS_CMP_KNOB.png"
    "${JOXTRAM_RES}/images/JOX_PEDALS_CMP_LED.png"
    "${JOXTRAM_RES}/images/JOX_PEDALS_CMP_TOGGLE.png"
    "${JOXTRAM_RES}/images/JOX_PEDALS_OD_KNOB.png"
    "${JOXTRAM_RES}/images/JOX_PEDALS_OD_LED.png"
    "${JOXTRAM_RES}/images/JOX_PEDALS_OD_SWITCH.png"
    "${JOXTRAM_RES}/images/JOX_PEDALS_OD_TOGGLE.png"
    "${JOXTRAM_RES}/images/JOX_PEDALS_S_KNOB.png"
    "${JOXTRAM_RES}/images/JOX_PEDALS_S_LED.png"
    "${JOXTRAM_RES}/images/JOX_PEDALS_S_TOGGLE.png"
    "${JOXTRAM_RES}/images/JOX_AMP_RACK_GRID.png"
    "${JOXTRAM_RES}/images/JOX_RACK_BG.png"
    "${JOXTRAM_RES}/images/JOX_RACK_CHO_KNOB.png"
    "${JOXTRAM_RES}/images/JOX_RACK_CHO_LED_ON.png"
    "${JOXTRAM_RES}/images/JOX_RACK_CHO_SWITCH_ON.png"
    "${JOXTRAM_RES}/images/JOX_RACK_DLY_ CHO.png"
    "${JOXTRAM_RES}/images/JOX_RACK_DLY_ VIB.png"
    "${JOXTRAM_RES}/images/JOX_RACK_DLY_KNOB.png"
    "${JOXTRAM_RES}/images/JOX_RACK_DLY_LED_SYNC_ON.png"
    "${JOXTRAM_RES}/images/JOX_RACK_DLY_SWITCH_MS.png"
    "${JOXTRAM_RES}/images/JOX_RACK_DLY_SWITCH_ON.png"
    "${JOXTRAM_RES}/images/JOX_RACK_REV_KNOB.png"
    "${JOXTRAM_RES}/images/JOX_RACK_REV_SWITCH_ON.png"
    "${JOXTRAM_RES}/images/JOX_Z0_BG.png")

set(JOXTRAM_RESOURCE_FILES
    ${JOXTRAM_RESOURCES_CABS}
    ${JOXTRAM_RESOURCES_PRESETS}
    ${JOXTRAM_RESOURCES_ICONS}
    ${JOXTRAM_RESOURCES_FONTS}
    ${JOXTRAM_RESOURCES_ARTWORK})

juce_add_binary_data(JoxtramBinaryData SOURCES ${JOXTRAM_RESOURCE_FILES})

# The table links into the VST3 shared module.
set_target_properties(JoxtramBinaryData PROPERTIES POSITION_INDEPENDENT_CODE ON)

# juceaide's rule only depends on the file list, not on the files: re-run the
# configure step when a resource changes so the table is regenerated.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${JOXTRAM_RESOURCE_FILES})

# Part of the shared code; PUBLIC so that whatever links the shared code sees
# BinaryData.h.
target_link_libraries(JOXTRAM PUBLIC JoxtramBinaryData)
