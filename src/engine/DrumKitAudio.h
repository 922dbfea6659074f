#pragma once

/** The built-in drum kit's sounds: one Ogg Vorbis file per General MIDI percussion note 35 to 81,
    in note order. The files are synthesised when the program is built. */
namespace DrumKitAudio
{
    struct File
    {
        const unsigned char* data;
        int size;
    };

    constexpr int numFiles = 47;
    extern const File files[numFiles];
}
