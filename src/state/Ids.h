#pragma once

#include <juce_core/juce_core.h>

// Names of every value stored in the settings tree, the processor state, the
// project model, box objects, beat data, key maps and event payloads.
// Each constant holds its key string; the stored name is always that string.
// Identifiers live in JUCE's global string pool, so comparing two of them is
// a pointer comparison.

// Project model
inline const juce::Identifier id_name { "name" };
inline const juce::Identifier id_description { "description" };
inline const juce::Identifier id_pages { "pages" };
inline const juce::Identifier id_timeline { "timeline" };

// Box objects
inline const juce::Identifier id_type { "type" };
inline const juce::Identifier id_id { "id" };
inline const juce::Identifier id_color { "color" };
inline const juce::Identifier id_icon { "icon" };
inline const juce::Identifier id_icon_present { "iconPresent" };
inline const juce::Identifier id_icon_no { "iconNo" };
inline const juce::Identifier id_group { "group" };
inline const juce::Identifier id_out { "out" };
inline const juce::Identifier id_no { "no" };
inline const juce::Identifier id_preset { "preset" };
inline const juce::Identifier id_active { "active" };
inline const juce::Identifier id_loop { "loop" };
inline const juce::Identifier id_length { "length" };
inline const juce::Identifier id_enableVel { "enableVel" };
inline const juce::Identifier id_off { "off" };
inline const juce::Identifier id_choke { "choke" };
inline const juce::Identifier id_filePath { "filePath" };
inline const juce::Identifier id_vol { "vol" };
inline const juce::Identifier id_pan { "pan" };
inline const juce::Identifier id_bpm { "bpm" };
inline const juce::Identifier id_obpm { "obpm" };
inline const juce::Identifier id_tempoRatio { "tempoRatio" };
inline const juce::Identifier id_transpose { "transpose" };
inline const juce::Identifier id_stretch { "stretch" };
inline const juce::Identifier id_hpf { "hpf" };
inline const juce::Identifier id_lpf { "lpf" };
inline const juce::Identifier id_instrument { "instrument" };
inline const juce::Identifier id_key { "key" };
inline const juce::Identifier id_error { "error" };
inline const juce::Identifier id_warning { "warning" };
inline const juce::Identifier id_flashing { "flashing" };
inline const juce::Identifier id_pulsing { "pulsing" };
inline const juce::Identifier id_data { "data" };

// Arrangement rows and clipboard entries
inline const juce::Identifier id_l { "l" };
inline const juce::Identifier id_s { "s" };
inline const juce::Identifier id_i { "i" };
inline const juce::Identifier id_v { "v" };
inline const juce::Identifier id_vel { "vel" };
inline const juce::Identifier id_shift { "shift" };
inline const juce::Identifier id_offsetTime { "offsetTime" };
inline const juce::Identifier id_offsetCol { "offsetCol" };

// Beat data: short keys
inline const juce::Identifier id_a { "a" };
inline const juce::Identifier id_b { "b" };
inline const juce::Identifier id_c { "c" };
inline const juce::Identifier id_d { "d" };
inline const juce::Identifier id_e { "e" };
inline const juce::Identifier id_f { "f" };
inline const juce::Identifier id_g { "g" };
inline const juce::Identifier id_m { "m" };
inline const juce::Identifier id_n { "n" };
inline const juce::Identifier id_o { "o" };
inline const juce::Identifier id_q { "q" };
inline const juce::Identifier id_r { "r" };
inline const juce::Identifier id_tt { "t" };
inline const juce::Identifier id_u { "u" };
inline const juce::Identifier id_w { "w" };
inline const juce::Identifier id_x { "x" };
inline const juce::Identifier id_y { "y" };
inline const juce::Identifier id_z { "z" };
inline const juce::Identifier id_dt { "td" };
inline const juce::Identifier id_sn { "sn" };
inline const juce::Identifier id_sd { "sd" };
inline const juce::Identifier id_mu { "mu" };
inline const juce::Identifier id_so { "so" };
inline const juce::Identifier id_st { "st" };
inline const juce::Identifier id_sv { "sv" };
inline const juce::Identifier id_na { "na" };

// Beat data: long names mapped to short keys
inline const juce::Identifier id_category { "category" };
inline const juce::Identifier id_grid { "grid" };
inline const juce::Identifier id_humVel { "humVel" };
inline const juce::Identifier id_midiMapping { "midiMapping" };
inline const juce::Identifier id_quantization { "quantization" };
inline const juce::Identifier id_variant { "variant" };
inline const juce::Identifier id_version { "version" };
inline const juce::Identifier id_readOnly { "readOnly" };
inline const juce::Identifier id_swing { "swing" };
inline const juce::Identifier id_steps { "steps" };
inline const juce::Identifier id_tempo { "tempo" };
inline const juce::Identifier id_swingStep { "swingStep" };
inline const juce::Identifier id_swingVel { "swingVel" };
inline const juce::Identifier id_timeSigNumerator { "timeSigNumerator" };
inline const juce::Identifier id_timeSigDenominator { "timeSigDenominator" };
inline const juce::Identifier id_default { "default" };
inline const juce::Identifier id_muted { "muted" };
inline const juce::Identifier id_solo { "solo" };

// Key maps and drum note tables
inline const juce::Identifier id_keyMaps { "keyMaps" };
inline const juce::Identifier id_keyMapFolders { "keyMapFolders" };
inline const juce::Identifier id_mapTypes { "mapTypes" };
inline const juce::Identifier id_folderId { "folderId" };
inline const juce::Identifier id_ver { "ver" };
inline const juce::Identifier id_groupKeyMaps { "groupKeyMaps" };
inline const juce::Identifier id_midiMappings { "midiMappings" };
inline const juce::Identifier id_sourceId { "sourceId" };
inline const juce::Identifier id_mappings { "mappings" };
inline const juce::Identifier id_source { "source" };
inline const juce::Identifier id_dest { "dest" };
inline const juce::Identifier id_abbr { "abbr" };

// Settings tree
inline const juce::Identifier id_instanceId { "instanceId" };
inline const juce::Identifier id_channelNo { "channelNo" };
inline const juce::Identifier id_panelType { "panelType" };
inline const juce::Identifier id_groupNo { "groupNo" };
inline const juce::Identifier id_launchpadType { "launchpadType" };
inline const juce::Identifier id_kbdPartNo { "kbdPartNo" };
inline const juce::Identifier id_pageNo { "pageNo" };
inline const juce::Identifier id_pageEdited { "pageEdited" };
inline const juce::Identifier id_boxEdited { "boxEdited" };
inline const juce::Identifier id_timelineEdited { "timelineEdited" };
inline const juce::Identifier id_mediaExplorerActive { "mediaExplorerActive" };
inline const juce::Identifier id_ctrlColor { "ctrlColor" };
inline const juce::Identifier id_notePreview { "notePreview" };
inline const juce::Identifier id_last_note { "lastNote" };
inline const juce::Identifier id_lastBeat { "lastBeat" };
inline const juce::Identifier id_lastSample { "lastSample" };
inline const juce::Identifier id_lastLoop { "lastLoop" };
inline const juce::Identifier id_lastBoxNo { "lastBoxNo" };
inline const juce::Identifier id_last_stop_group { "last_stop_group" };
inline const juce::Identifier id_beatGroup { "beatGroup" };
inline const juce::Identifier id_tmp { "tmp" };
inline const juce::Identifier id_sampleMasterVol { "sampleOverallVol" };
inline const juce::Identifier id_offsetSteps { "offsetSteps" };
inline const juce::Identifier id_click1 { "click1" };
inline const juce::Identifier id_click2 { "click2" };
inline const juce::Identifier id_click3 { "click3" };
inline const juce::Identifier id_latencyCompensation { "latencyCom" };
inline const juce::Identifier id_fade { "fade" };
inline const juce::Identifier id_group1ch { "group1ch" };
inline const juce::Identifier id_group2ch { "group2ch" };
inline const juce::Identifier id_group3ch { "group3ch" };
inline const juce::Identifier id_group4ch { "group4ch" };
inline const juce::Identifier id_group5ch { "group5ch" };
inline const juce::Identifier id_group6ch { "group6ch" };
inline const juce::Identifier id_group7ch { "group7ch" };
inline const juce::Identifier id_group8ch { "group8ch" };
inline const juce::Identifier id_group1name { "group1name" };
inline const juce::Identifier id_group2name { "group2name" };
inline const juce::Identifier id_group3name { "group3name" };
inline const juce::Identifier id_group4name { "group4name" };
inline const juce::Identifier id_group5name { "group5name" };
inline const juce::Identifier id_group6name { "group6name" };
inline const juce::Identifier id_group7name { "group7name" };
inline const juce::Identifier id_group8name { "group8name" };
inline const juce::Identifier id_windowScale { "windowScale" };
inline const juce::Identifier id_blockControllerInput { "blockControllerInput" };
inline const juce::Identifier id_docFolder { "docFolder" };
inline const juce::Identifier id_fileName { "fileName" };
inline const juce::Identifier id_newProjectName { "newProjectName" };
inline const juce::Identifier id_projectExtension { "projectExtension" };
inline const juce::Identifier id_lastLoopFolder { "lastLoopFolder" };
inline const juce::Identifier id_lastSampleFolder { "lastSampleFolder" };
inline const juce::Identifier id_minTimelineLen { "minTimelineLen" };
inline const juce::Identifier id_timelineActive { "timelineActive" };
inline const juce::Identifier id_timelineStartActive { "timelineStartActive" };
inline const juce::Identifier id_timelineStart { "timelineStart" };
inline const juce::Identifier id_timelineEndActive { "timelineEndActive" };
inline const juce::Identifier id_timelineEnd { "timelineEnd" };
inline const juce::Identifier id_timelineLoop { "timelineLoop" };
inline const juce::Identifier id_timelineTempStartActive { "timelineTempStartActive" };
inline const juce::Identifier id_timelineTempStart { "timelineTempStart" };
inline const juce::Identifier id_strictMode { "strictMode" };
inline const juce::Identifier id_relativePaths { "relativePaths" };
inline const juce::Identifier id_autoConvertTempo { "autoConvertTempo" };
inline const juce::Identifier id_projectNotes { "projectNotes" };
inline const juce::Identifier id_theme { "theme" };
inline const juce::Identifier id_renderFormat { "renderFormat" };
inline const juce::Identifier id_renderBitrate { "renderBitrate" };
inline const juce::Identifier id_muteGroup1 { "muteGroup1" };
inline const juce::Identifier id_muteGroup2 { "muteGroup2" };
inline const juce::Identifier id_muteGroup3 { "muteGroup3" };
inline const juce::Identifier id_muteGroup4 { "muteGroup4" };
inline const juce::Identifier id_muteGroup5 { "muteGroup5" };
inline const juce::Identifier id_muteGroup6 { "muteGroup6" };
inline const juce::Identifier id_muteGroup7 { "muteGroup7" };
inline const juce::Identifier id_muteGroup8 { "muteGroup8" };
inline const juce::Identifier id_soloGroup1 { "soloGroup1" };
inline const juce::Identifier id_soloGroup2 { "soloGroup2" };
inline const juce::Identifier id_soloGroup3 { "soloGroup3" };
inline const juce::Identifier id_soloGroup4 { "soloGroup4" };
inline const juce::Identifier id_soloGroup5 { "soloGroup5" };
inline const juce::Identifier id_soloGroup6 { "soloGroup6" };
inline const juce::Identifier id_soloGroup7 { "soloGroup7" };
inline const juce::Identifier id_soloGroup8 { "soloGroup8" };
inline const juce::Identifier id_muteSample1 { "muteSample1" };
inline const juce::Identifier id_muteSample2 { "muteSample2" };
inline const juce::Identifier id_muteSample3 { "muteSample3" };
inline const juce::Identifier id_muteSample4 { "muteSample4" };
inline const juce::Identifier id_soloSample1 { "soloSample1" };
inline const juce::Identifier id_soloSample2 { "soloSample2" };
inline const juce::Identifier id_soloSample3 { "soloSample3" };
inline const juce::Identifier id_soloSample4 { "soloSample4" };
inline const juce::Identifier id_defaultBeats { "defaultBeats" };
inline const juce::Identifier id_collections { "collections" };
inline const juce::Identifier id_lastCollectionId { "lastCollectionId" };
inline const juce::Identifier id_lastBeatPresetId { "lastBeatPresetId" };
inline const juce::Identifier id_lastBeatVariantId { "lastBeatVariantId" };
inline const juce::Identifier id_system { "system" };

// Tree types and processor state
inline const juce::Identifier id_settings { "settings" };
inline const juce::Identifier id_saveData { "saveData" };

// Event payloads
inline const juce::Identifier id_msg { "msg" };
inline const juce::Identifier id_title { "title" };
inline const juce::Identifier id_message { "message" };
inline const juce::Identifier id_width { "width" };
inline const juce::Identifier id_height { "height" };
inline const juce::Identifier id_text { "text" };
inline const juce::Identifier id_fontSize { "fontSize" };
inline const juce::Identifier id_closeBtnVisible { "closeBtnVisible" };
