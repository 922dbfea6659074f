#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Kind of sound a file holds, as read from words in its name. Stored as a plain
    integer (box properties, analysis records, the media database). */
enum SampleTypes : int
{
    stNone = 0,
    stDrums = 1, stGroove, stKick, stSnare, stHiHat, stOpenHiHat, stClosedHiHat, stPedalHiHat,
    stHalfOpenHiHat, stTom, stTop, stPercussion, stInstrument, stSax, stSynth, stSynthBass, stBass,
    stGuitar, stElectricGuitar, stElectricPiano, stPiano, stFx, stVocal, stMaleVocal, stFemaleVocal,
    stShaker, stConga, stBongo, stHorn, stDjembe, stTabla, stRhodes, stTambourine, stMarimba,
    stBrushes, stBrushKick, stBrushTop, stBrushSnare, stMandolin, stOrchestra, stCymbal, stMusic,
    stFlute, stSiren, stRide, stClap, stCabasa, stArp, stSitar, stPad, stTrumpet, stBell, stStrings,
    stHarmonica, stOrgan, stChoir, stAccordion, stKalimba, stBrass, stCrash, stRimshot, stStick,
    stCowbell, stSnap, stShot, stViolin, stClave, stOrchestraHit, stTimpani, stZap, stAgogo, stBlock,
    stClick, stDarbuka, stChimes, stGlass, stTriangle, stSurdo, stTaiko, stSplash, stBougarabou,
    stCastanets, stCuica, stGong, stGuiro, stHosho, stMaracas, stNoise, stTimbales, stVibraslap,
    stScratch,
    stAcousticBass = 92, stSubBass, stSynthStab, stCello, stHarp, stImpact, stRiser, stDownlifter,
    stSweep, stReverse, stGlitch, stVinylNoise, stAmbience, stCrowd, stVocalChop,
    stLastType = stVocalChop
};

/** Short labels of the types 1..91, at index type - 1. */
extern const std::array<const char*, 91> sampleTypeLabels;

/** The short label of a type; empty for 0, 92..106 and anything out of range. */
juce::String getSampleTypeLabel (int type);
