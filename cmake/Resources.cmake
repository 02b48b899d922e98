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

# ---------------------------------------------------------------------------
# GAP: the 35 factory presets belong here, between the cabinets and the logo,
# in this order (Resources/presets/<name>.zyr):
#   00s Chorus Bass, Bass Crunch, Big Beautiful Reverb, Big Lead, Chunky Boi,
#   Clean Arpeggio, Default, Marshallesque, Metal Machine, Mid N Roll,
#   Midrange Goodness, Modern Rhythm Tone, Reverby Lead, Rhythm Attack,
#   Rhythm Old Radio FX, Solo, Washy Reverb, BEEF 1, BEEF 2, BEEF 3,
#   CRUNCHYNUT, DISTANT TIDE CLEAN, FAST N THRASH, FAST, HC RIFF 2, HC RIFF,
#   HEAVY 1, HEAVY 2, HEAVY 3, HEAVY 4, HIGHER PLACE CLEAN, LEAD N KICKIN,
#   RIFF CITY, RIFF MACHINE, SOLO MACHINE.
# They arrive with the factory presets; until then the list stays empty.
set(JOXTRAM_RESOURCES_PRESETS)
# ---------------------------------------------------------------------------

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
