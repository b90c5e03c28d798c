#!/usr/bin/env python3
"""Writes the program's seven sounds (16-bit mono PCM, 22050 Hz) into src/resources/sounds.

Run once; the .wav files are kept in the repository."""
import math
import os
import struct
import wave

RATE = 22050
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "resources", "sounds")


def note(freq, dur, vol=0.35, decay=4.0, freq_end=None, harmonics=((1, 1.0), (2, 0.25), (3, 0.08))):
    n = int(RATE * dur)
    fade = int(RATE * 0.006)
    out = []
    phase = 0.0
    for i in range(n):
        t = i / RATE
        f = freq if freq_end is None else freq + (freq_end - freq) * (i / n)
        phase += 2 * math.pi * f / RATE
        s = sum(a * math.sin(k * phase) for k, a in harmonics)
        s /= sum(a for _, a in harmonics)
        env = math.exp(-decay * t)
        if i < fade:
            env *= i / fade
        if i > n - fade:
            env *= (n - i) / fade
        out.append(vol * env * s)
    return out


def silence(dur):
    return [0.0] * int(RATE * dur)


def mix_sequence(parts):
    out = []
    for p in parts:
        out.extend(p)
    return out


def write(name, samples):
    path = os.path.join(OUT, name)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))
    print(path, len(samples) / RATE, "s")


def main():
    os.makedirs(OUT, exist_ok=True)
    # A soft click for buttons and menu commands.
    write("button.wav", note(880, 0.06, vol=0.30, decay=30))
    # A lighter, higher tick for options and selections.
    write("select.wav", note(1318.5, 0.07, vol=0.25, decay=35))
    # A short upward sweep for a page change.
    write("scroll.wav", note(600, 0.08, vol=0.25, decay=20, freq_end=950))
    # A bright major arpeggio for a finished fix.
    write("success.wav", mix_sequence([note(523.25, 0.11, decay=8), note(659.25, 0.11, decay=8),
                                       note(783.99, 0.25, decay=6)]))
    # Two falling, slightly hollow tones for an error.
    hollow = ((1, 1.0), (3, 0.3), (5, 0.1))
    write("error.wav", mix_sequence([note(440, 0.16, decay=5, harmonics=hollow), silence(0.03),
                                     note(330, 0.24, decay=5, harmonics=hollow)]))
    # A rising four-note chime at the end of start-up.
    write("start.wav", mix_sequence([note(392.0, 0.12, decay=7), note(523.25, 0.12, decay=7),
                                     note(659.25, 0.12, decay=7), note(783.99, 0.24, decay=5)]))
    # The same chime falling, for the end of the program.
    write("exit.wav", mix_sequence([note(783.99, 0.12, decay=7), note(659.25, 0.12, decay=7),
                                    note(523.25, 0.26, decay=5)]))


if __name__ == "__main__":
    main()
