# The chains that users' recordings go through, for the tests of zx81load
# against the machine and for bench/sweep_hearing: sourced by both, in a
# work folder, with sox (and ffmpeg for AAC) on the PATH.
#   make_noise               noise.wav: 400 s of repeatable white noise
#   chain NAME IN TAKE       makes the recording from IN (a WAV file) and
#                            prints its file name; TAKE picks other noise
# The chains (levels are below the peak of IN):
#   antiphase    stereo, the second channel the first upside down
#   hum_12       mains hum of 50 Hz, 12 dB down, all through
#   laptop       44.1 kHz line-in: hum 20 dB down, a slow drift, hiss 25 dB down
#   deck         a cassette deck's band, 2% slow or so, hiss 20 dB down,
#                written as 11025 Hz 8-bit
#   hiss_15      white hiss 15 dB down
#   hiss_10      white hiss 10 dB down
#   noisered     hiss 20 dB down, then a recording app's noise reduction
#                (a profile from the lead-in, 0.3)
#   hiss_10_noisered   hiss 10 dB down, then the same noise reduction
#   ogg          Ogg Vorbis at 44.1 kHz, given as it is
#   mp3_32       MP3 at 32 kbps, decoded back to WAV
#   aac_128      AAC at 128 kbps in an .m4a, as a phone records (needs ffmpeg)
#   amr          a phone's voice codec (AMR-NB), decoded back to WAV

make_noise() {
    sox -R -V1 -n -r 44100 -e floating-point -b 32 -c 1 noise.wav synth 400 whitenoise
}

# noise_for IN TAKE: noise of IN's length and rate, full scale, as n.wav
noise_for() {
    sox -V1 noise.wav -r "$(soxi -r "$1")" n.wav trim "$(($2 * 7)).$(($2 * 37 % 100))" "$(soxi -D "$1")"
}

# peak_of IN: the largest level of IN, either sign
peak_of() {
    sox "$1" -n stat 2>&1 | awk '/Maximum amplitude/ { a = $3 } /Minimum amplitude/ { b = -$3 }
        END { print (a > b ? a : b) }'
}

# db_below IN DB: the level DB below IN's peak
db_below() {
    awk -v p="$(peak_of "$1")" -v d="$2" 'BEGIN { printf "%.6f", p * 10 ^ (-d / 20) }'
}

# hiss IN DB OUT TAKE: IN with white hiss DB below its peak
hiss() {
    noise_for "$1" "$4"
    sox -V1 -m -v 1 "$1" -v "$(db_below "$1" "$2")" n.wav -e signed -b 16 "$3"
}

# noise_reduced IN OUT: OUT after a recording app's noise reduction, with a
# profile of the first 0.8 seconds (the lead-in)
noise_reduced() {
    sox -V1 "$1" -n trim 0 0.8 noiseprof profile
    sox -V1 "$1" "$2" noisered profile 0.3
}

chain() {
    name=$1 in=$2 take=$3
    rm -f r.wav r.ogg
    case $name in
    antiphase) sox -V1 "$in" -c 2 r.wav remix 1 1v-1 ;;
    hum_12)
        sox -V1 -n -r "$(soxi -r "$in")" h.wav synth "$(soxi -D "$in")" sine 50
        sox -V1 -m -v 1 "$in" -v "$(db_below "$in" 12)" h.wav -e signed -b 16 r.wav
        ;;
    laptop)
        sox -V1 "$in" -r 44100 s.wav
        noise_for s.wav "$take"
        sox -V1 -n -r 44100 h.wav synth "$(soxi -D s.wav)" sine 50
        sox -V1 -n -r 44100 w.wav synth "$(soxi -D s.wav)" sine 0.3
        sox -V1 -m -v 1 s.wav -v "$(db_below "$in" 20)" h.wav -v "$(db_below "$in" 26)" w.wav \
            -v "$(db_below "$in" 25)" n.wav -e signed -b 16 r.wav
        ;;
    deck)
        sox -V1 "$in" d.wav highpass 120 lowpass 5000 speed "0.$((97 + take % 3))"
        noise_for d.wav "$take"
        sox -V1 -m -v 1 d.wav -v "$(db_below d.wav 20)" n.wav -r 11025 -e unsigned -b 8 r.wav
        ;;
    hiss_15 | hiss_10) hiss "$in" "${name#hiss_}" r.wav "$take" ;;
    noisered)
        hiss "$in" 20 h.wav "$take"
        noise_reduced h.wav r.wav
        ;;
    hiss_10_noisered)
        hiss "$in" 10 h.wav "$take"
        noise_reduced h.wav r.wav
        ;;
    ogg)
        sox -V1 "$in" -r 44100 r.ogg
        echo r.ogg
        return
        ;;
    mp3_32)
        sox -V1 "$in" -r 22050 -C 32 r.mp3
        sox -V1 r.mp3 r.wav
        ;;
    aac_128)
        ffmpeg -v quiet -y -i "$in" -c:a aac -b:a 128k r.m4a
        echo r.m4a
        return
        ;;
    amr)
        sox -V1 "$in" -r 8000 -c 1 r.amr-nb
        sox -V1 r.amr-nb -r 8000 r.wav
        ;;
    esac
    echo r.wav
}
