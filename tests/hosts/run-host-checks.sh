#!/usr/bin/env bash
# Loads the built plug-ins into independent hosts from Debian's packages, headless:
#   - Ardour's VST3 scanner, and Ardour's Lua session tool (ardour7-lua, dummy audio backend)
#     with the VST3 and the LV2 on a track (ardour-session.lua);
#   - JUCE's VST3 hosting in a console program of ours (Vst3HostCheck.cpp);
#   - lilv's lv2ls and lv2info, serdi's Turtle parser, and a small lilv host of our own
#     (lv2-values.c) on the LV2 bundle;
#   - the Standalone application on a virtual X server (Xvfb).
# Every host call has a timeout, so a hanging host fails its check instead of hanging CI.
# Prints "PASS <check>" or "FAIL <check>: <reason>" per check and "<n> passed, <m> failed" last;
# exits non-zero when a check failed.
#
#   tests/hosts/run-host-checks.sh <build-dir>
set -uo pipefail

build=${1:?usage: run-host-checks.sh <build-dir>}
here=$(cd "$(dirname "$0")" && pwd)
parameters="$here/parameters.tsv"
name="Drift Owl"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
lv2_uri="https://hollenby.example/plugins/drift-owl"

passed=0
failed=0
pass() { echo "PASS $1"; passed=$((passed + 1)); }
fail() { echo "FAIL $1: $2"; failed=$((failed + 1)); }
finish() {
    echo "$passed passed, $failed failed"
    [ "$failed" -eq 0 ]
    exit
}
# Runs a host with a time limit; a host still running after it is killed (status 124 or 137).
limit() { local seconds=$1; shift; timeout --kill-after=5 "$seconds" "$@"; }
why_status() {
    case $1 in
        124|137) echo "timed out" ;;
        *) if [ "$1" -gt 128 ]; then echo "killed by signal $(($1 - 128))"; else echo "exit status $1"; fi ;;
    esac
}
last_lines() { tail -n 3 "$1" 2>/dev/null | tr '\n' ' ' | cut -c 1-300; }
# Counts and prints the "PASS", "FAIL" and "INFO" lines a host program wrote into a file.
relay_results() {
    local line
    while IFS= read -r line; do
        case "$line" in
            "PASS "*) echo "$line"; passed=$((passed + 1)) ;;
            "FAIL "*) echo "$line"; failed=$((failed + 1)) ;;
            "INFO "*) echo "  ${line#INFO }" ;;
        esac
    done < "$1"
}

# The artefacts of whichever configuration was built.
artefacts=""
for dir in "$build"/DriftOwl_artefacts/Release "$build"/DriftOwl_artefacts/*; do
    if [ -d "$dir/VST3" ] || [ -d "$dir/LV2" ] || [ -d "$dir/Standalone" ]; then artefacts=$dir; break; fi
done
vst3="$artefacts/VST3/$name.vst3"
lv2="$artefacts/LV2/$name.lv2"
standalone="$artefacts/Standalone/$name"

# Everything the hosts write (configuration, caches, sessions) goes to a private home that is
# removed at the end; the plug-ins are installed there where the hosts look for them.
work=$(mktemp -d "${TMPDIR:-/tmp}/drift-owl-hosts.XXXXXX")
xvfb_pid=""
app_pid=""
cleanup() {
    [ -n "$app_pid" ] && kill -KILL "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
unset DISPLAY WAYLAND_DISPLAY JACK_DEFAULT_SERVER

have_vst3=false
have_lv2=false
if [ -d "$vst3" ]; then
    cp -R "$vst3" "$HOME/.vst3/"
    # Ardour trusts its scan cache only when it is newer than the module, to the second.
    touch -d "1 minute ago" "$HOME/.vst3/$name.vst3/Contents/x86_64-linux/$name.so"
    have_vst3=true
else
    fail "build artefacts" "no VST3 bundle under $build/DriftOwl_artefacts"
fi
if [ -d "$lv2" ]; then
    cp -R "$lv2" "$HOME/.lv2/"
    have_lv2=true
else
    fail "build artefacts" "no LV2 bundle under $build/DriftOwl_artefacts"
fi

ardour_lua=$(command -v ardour7-lua || ls /usr/bin/ardour*-lua 2>/dev/null | head -n 1)
vst3_scanner=$(ls /usr/lib/ardour*/ardour-vst3-scanner 2>/dev/null | head -n 1)

#==============================================================================
# Ardour's VST3 scanner: loads the module, reads its factory and writes Ardour's cache entry.
if $have_vst3; then
    if [ -z "$vst3_scanner" ]; then
        fail "ardour vst3 scanner" "ardour-vst3-scanner not found (package ardour)"
    else
        out="$work/scanner.out"
        LD_LIBRARY_PATH="$(dirname "$vst3_scanner")" limit 30 "$vst3_scanner" -f -v "$HOME/.vst3/$name.vst3" > "$out" 2>&1
        status=$?
        info=$(grep -o '<VST3Info [^>]*>' "$out" | head -n 1)
        missing=""
        for attribute in 'name="Drift Owl"' 'vendor="Hollenby"' 'category="Fx|Delay"' "version=\"$version\"" \
                         'n_inputs="2"' 'n_outputs="2"' 'n_midi_inputs="0"' 'n_midi_outputs="0"'; do
            case "$info" in *"$attribute"*) ;; *) missing="$missing $attribute" ;; esac
        done
        if [ $status -ne 0 ]; then
            fail "ardour vst3 scanner" "$(why_status $status): $(last_lines "$out")"
        elif [ -z "$info" ]; then
            fail "ardour vst3 scanner" "no plug-in found: $(last_lines "$out")"
        elif [ -n "$missing" ]; then
            fail "ardour vst3 scanner" "scanned as ${info#<VST3Info }, expected$missing"
        else
            pass "ardour vst3 scanner"
        fi
    fi
fi

#==============================================================================
# Ardour's Lua session tool: one session per format, made in one process and reloaded in another.
ardour_phase() { # format plug-in phase
    local format=$1 plugin=$2 phase=$3 out="$work/ardour-$1-$3.out" status
    limit 45 "$ardour_lua" "$here/ardour-session.lua" "$phase" "$format" "$plugin" \
        "$work/session-$format" "$parameters" > "$out" 2>&1
    status=$?
    relay_results "$out"
    if ! grep -qx DONE "$out"; then
        fail "ardour $format $phase" "the host stopped before its checks ended ($(why_status $status)): $(last_lines "$out")"
        return 1
    elif [ $status -ne 0 ]; then
        fail "ardour $format $phase" "the host did not quit cleanly ($(why_status $status))"
        return 1
    fi
    grep -q '^FAIL .*saves the session' "$out" && return 1
    return 0
}

if [ -z "$ardour_lua" ]; then
    fail "ardour session" "ardour7-lua not found (package ardour)"
else
    if $have_vst3 && ardour_phase vst3 "$name" create; then ardour_phase vst3 "$name" reload; fi
    if $have_lv2 && ardour_phase lv2 "$lv2_uri" create; then ardour_phase lv2 "$lv2_uri" reload; fi
fi

#==============================================================================
# JUCE's VST3 hosting (tests/hosts/Vst3HostCheck.cpp, built beside the plug-in): the tail the
# plug-in reports, the synchronised head times the host is told, a copy restored from the state;
# then the editor opened in it and what it costs the host's message thread.
if $have_vst3; then
    host_check=$(ls "$build"/drift_owl_vst3_host_check_artefacts/*/drift_owl_vst3_host_check \
                    "$build"/drift_owl_vst3_host_check_artefacts/drift_owl_vst3_host_check 2>/dev/null | head -n 1)
    if [ -z "$host_check" ]; then
        fail "vst3 host" "drift_owl_vst3_host_check not built in $build"
    else
        out="$work/vst3-host.out"
        # On an Xvfb server of its own: without DISPLAY, JUCE's GUI side would try ":0.0".
        limit 60 "$here/../framework/run-with-xvfb.sh" "$host_check" "$HOME/.vst3/$name.vst3" > "$out" 2>&1
        status=$?
        relay_results "$out"
        if ! grep -qx DONE "$out"; then
            fail "vst3 host" "the host stopped before its checks ended ($(why_status $status)): $(last_lines "$out")"
        fi

        # The same host with the editor open: what it adds to the host's message thread, for
        # silence and for moving meters, against an empty window of its size (figures only:
        # a shared machine makes them too loose for a limit).
        out="$work/vst3-editor-load.out"
        limit 60 "$here/../framework/run-with-xvfb.sh" "$host_check" --editor-load "$HOME/.vst3/$name.vst3" 2 > "$out" 2>&1
        status=$?
        relay_results "$out"
        if ! grep -qx DONE "$out"; then
            fail "vst3 host editor" "the host stopped before it closed the editor ($(why_status $status)): $(last_lines "$out")"
        fi
    fi
fi

#==============================================================================
# lilv and serdi on the LV2 bundle.
if $have_lv2; then
    # The LV2 core bundles (package lv2-dev) define the plug-in classes lilv names.
    export LV2_PATH="$HOME/.lv2:/usr/lib/lv2"
    if limit 20 lv2ls > "$work/lv2ls.out" 2>&1 && grep -qx "$lv2_uri" "$work/lv2ls.out"; then
        pass "lilv lv2ls lists the plug-in"
    else
        fail "lilv lv2ls lists the plug-in" "$(last_lines "$work/lv2ls.out")"
    fi

    # lv2info: the plug-in's name, class and author's address, and its stereo audio ports (the
    # parameters are LV2 properties, which lv2info does not list; the Turtle check below reads them).
    out="$work/lv2info.out"
    limit 20 lv2info "$lv2_uri" > "$out" 2> "$work/lv2info.err"
    status=$?
    ports=$(awk '
        /^\tPort [0-9]+:/ { if (block != "") print block; block = "" ; next }
        /^\t\t(Type:)?[ \t]*http/ { block = block " " $NF }
        END { if (block != "") print block }' "$out" |
        awk '/AudioPort/ && /InputPort/ { i++ } /AudioPort/ && /OutputPort/ { o++ } END { printf "%d %d", i, o }')
    if [ $status -ne 0 ]; then
        fail "lilv lv2info describes the plug-in" "$(why_status $status): $(last_lines "$work/lv2info.err")"
    elif ! grep -q "^	Name: *$name\$" "$out"; then
        fail "lilv lv2info describes the plug-in" "name not \"$name\""
    elif ! grep -q "^	Class: *Delay Plugin\$" "$out"; then
        fail "lilv lv2info describes the plug-in" "$(grep -m 1 "^	Class:" "$out" | tr -s '\t ' ' '), expected Delay Plugin"
    elif ! grep -q "^	Author Email: *mailto:[^@ ]*@hollenby\.example\$" "$out"; then
        fail "lilv lv2info describes the plug-in" "$(grep -m 1 "^	Author Email:" "$out" | tr -s '\t ' ' '), expected a mailto: address at hollenby.example"
    elif [ "$ports" != "2 2" ]; then
        fail "lilv lv2info describes the plug-in" "audio inputs and outputs: $ports, expected 2 2"
    elif [ -s "$work/lv2info.err" ]; then
        fail "lilv lv2info describes the plug-in" "$(last_lines "$work/lv2info.err")"
    else
        pass "lilv lv2info describes the plug-in"
        grep -E "^	(Class|Author Email):" "$out" | sed 's/^\t/  lv2info: /; s/  */ /g'
    fi

    # The values the plug-in tells an LV2 host without anyone touching a control (lv2-values.c,
    # a small lilv host): every parameter's on a fresh instance, and the restored ones after a
    # state restore. Head 1 is synchronised by default, so its delay time is the note's (1/16 at
    # 120 BPM, 125 ms); it is unsynchronised before its delay time is changed.
    values_host="$work/lv2-values"
    if ! cc -std=c11 -D_POSIX_C_SOURCE=200809L -O1 $(pkg-config --cflags lilv-0 2>/dev/null) "$here/lv2-values.c" \
            $(pkg-config --libs lilv-0 2>/dev/null) -o "$values_host" > "$work/lv2-values.build" 2>&1; then
        fail "lv2 plug-in announces its values" "cannot build lv2-values.c (packages liblilv-dev, lv2-dev): $(last_lines "$work/lv2-values.build")"
    else
        out="$work/lv2-values.out"
        limit 30 "$values_host" "$lv2_uri" INPUT=0.25 SUSTAIN=0.75 MIX=0.3 HEAD_1_TIME_IS_SYNCED=0 \
            HEAD_1_DELAY_TIME=0.6 > "$out" 2> "$work/lv2-values.err"
        status=$?
        synced=$(awk 'BEGIN { printf "%.6f", (125 - 25) / (1199 - 25) }')
        for phase in fresh restored; do
            if [ $phase = fresh ]; then
                want="INPUT=0.500000 SUSTAIN=0.100000 MIX=0.500000 HEAD_1_TIME_IS_SYNCED=1.000000 HEAD_1_DELAY_TIME=$synced"
                check="lv2 plug-in announces its values on a fresh instance"
            else
                want="INPUT=0.250000 SUSTAIN=0.750000 MIX=0.300000 HEAD_1_TIME_IS_SYNCED=0.000000 HEAD_1_DELAY_TIME=0.600000"
                check="lv2 plug-in announces the restored values"
            fi
            # The last value announced for each parameter, and how many parameters were announced.
            got=$(awk -v p=$phase '$1 == p { v[$2] = $3 } END { for (k in v) print k "=" v[k] }' "$out" | sort)
            count=$(grep -c . <<< "$got")
            wrong=""
            for pair in $want; do grep -qx "$pair" <<< "$got" || wrong="$wrong ${pair%%=*}=$(grep "^${pair%%=*}=" <<< "$got" | cut -d= -f2) (expected ${pair#*=})"; done
            if [ $status -ne 0 ]; then
                fail "$check" "$(why_status $status): $(last_lines "$work/lv2-values.err")"
            elif [ "$count" -ne "$(grep -vc '^#' "$parameters")" ]; then
                fail "$check" "$count parameters announced, expected $(grep -vc '^#' "$parameters")"
            elif [ -n "$wrong" ]; then
                fail "$check" "$wrong"
            else
                pass "$check"
                echo "  lv2 $phase instance announced $count values, among them $(tr '\n' ' ' <<< "$(grep -E '^(INPUT|SUSTAIN|MIX|HEAD_1_DELAY_TIME)=' <<< "$got")")"
            fi
        done
    fi

    # serdi: every Turtle file of the bundle parses strictly.
    bad=""
    for ttl in "$HOME/.lv2/$name.lv2"/*.ttl; do
        if ! limit 20 serdi -i turtle -o ntriples "$ttl" > "$work/$(basename "$ttl").nt" 2> "$work/serdi.err" \
           || [ -s "$work/serdi.err" ]; then
            bad="$bad $(basename "$ttl") ($(last_lines "$work/serdi.err"))"
        fi
    done
    if [ -n "$bad" ]; then
        fail "serdi parses the bundle's Turtle" "$bad"
    else
        pass "serdi parses the bundle's Turtle"
    fi

    # The parameters as the bundle declares them: patch:writable properties in host order, each
    # with its name, its default (normalised) and, for switches and choices, the default's text.
    if [ -s "$work/dsp.ttl.nt" ]; then
        result=$(awk -v uri="$lv2_uri" -F '\t' '
            FNR == NR {
                if ($0 !~ /^#/ && NF >= 8) { n++; id[n] = $2; label[n] = $3; kind[n] = $4; lo[n] = $5; hi[n] = $6; def[n] = $7; text[n] = $8 }
                next
            }
            {
                # N-Triples: subject, predicate, then the object up to the closing " ."
                line = $0; sub(/ \.$/, "", line)
                s = line; sub(/ .*/, "", s); line = substr(line, length(s) + 2)
                p = line; sub(/ .*/, "", p); o = substr(line, length(p) + 2)
                if (o ~ /^"/) { sub(/^"/, "", o); sub(/"(\^\^<[^>]*>)?$/, "", o) }
                else { gsub(/^<|>$/, "", o) }
                gsub(/^<|>$/, "", s)
                if (s == uri && p == "<http://lv2plug.in/ns/ext/patch#writable>") { w++; writable[w] = o }
                else if (p == "<http://www.w3.org/2000/01/rdf-schema#label>") name_of[s] = o
                else if (p == "<http://lv2plug.in/ns/lv2core#default>") default_of[s] = o
                else if (p == "<http://www.w3.org/1999/02/22-rdf-syntax-ns#value>") value_of[s] = o
                else if (p == "<http://lv2plug.in/ns/lv2core#scalePoint>") { points[s] = points[s] " " o }
            }
            function abs(x) { return x < 0 ? -x : x }
            END {
                if (w != n) { printf "order|%d properties, expected %d\n", w, n; exit }
                for (i = 1; i <= n; i++) {
                    p = uri ":" id[i]
                    if (writable[i] != p) { printf "order|property %d is %s, expected %s\n", i - 1, writable[i], id[i]; exit }
                    if (name_of[p] != label[i]) { printf "order|%s is named \"%s\", expected \"%s\"\n", id[i], name_of[p], label[i]; exit }
                }
                print "order|"
                wrong = ""
                for (i = 1; i <= n; i++) {
                    p = uri ":" id[i]
                    want = kind[i] == "log" ? log(def[i] / lo[i]) / log(hi[i] / lo[i]) : (def[i] - lo[i]) / (hi[i] - lo[i])
                    if (default_of[p] == "" || abs(default_of[p] - want) > 1e-4)
                        wrong = wrong sprintf(" %s default %s (expected %.6f)", id[i], default_of[p], want)
                    if (kind[i] == "bool" || kind[i] == "choice") {
                        shown = ""
                        k = split(points[p], bnodes, " ")
                        for (j = 1; j <= k; j++)
                            if (abs(value_of[bnodes[j]] - default_of[p]) < 1e-4) shown = name_of[bnodes[j]]
                        shown_at_default[i] = shown
                        if (shown != text[i]) wrong = wrong sprintf(" %s shows \"%s\" at its default (expected \"%s\")", id[i], shown, text[i])
                    }
                }
                print "defaults|" wrong
                printf "info|  lv2 bundle declares %d parameters: first \"%s\", last \"%s\"; defaults shown as", n, name_of[uri ":" id[1]], name_of[uri ":" id[n]]
                for (i = 1; i <= n; i++) if (kind[i] == "choice") printf " %s=\"%s\"", id[i], shown_at_default[i]
                printf "\n"
            }' "$parameters" "$work/dsp.ttl.nt")
        order=$(sed -n 's/^order|//p' <<< "$result")
        defaults=$(sed -n 's/^defaults|//p' <<< "$result")
        if grep -q '^order|$' <<< "$result"; then pass "lv2 bundle declares the host parameters in order"
        else fail "lv2 bundle declares the host parameters in order" "${order:-no result}"; fi
        if grep -q '^defaults|$' <<< "$result"; then pass "lv2 bundle declares the defaults and their texts"
        elif grep -q '^defaults|' <<< "$result"; then fail "lv2 bundle declares the defaults and their texts" "$defaults"; fi
        sed -n 's/^info|//p' <<< "$result"
    else
        fail "lv2 bundle declares the host parameters in order" "no dsp.ttl in the bundle"
    fi
fi

#==============================================================================
# The Standalone application on a virtual X server: it must stay up (with no audio device
# here) and show the editor, then quit when its window is closed, as a window manager would
# ask it to. DRIFT_OWL_STANDALONE_SCREENSHOT names where the window's picture is kept.
if [ ! -x "$standalone" ]; then
    fail "standalone under Xvfb" "no Standalone application under $build/DriftOwl_artefacts"
elif ! command -v Xvfb > /dev/null; then
    fail "standalone under Xvfb" "Xvfb not found (package xvfb)"
else
    exec 3> "$work/display"
    # -noreset keeps the window-manager atoms interned below once their client has gone.
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 1280x800x24 > "$work/xvfb.out" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    if [ ! -s "$work/display" ]; then
        fail "standalone under Xvfb" "Xvfb did not start: $(last_lines "$work/xvfb.out")"
    else
        export DISPLAY=":$(head -n 1 "$work/display")"
        limit 10 /usr/bin/python3 "$here/close-window.py" prepare > /dev/null 2>&1
        "$standalone" > "$work/standalone.out" 2>&1 &
        app_pid=$!
        sleep 4
        if ! kill -0 "$app_pid" 2>/dev/null; then
            wait "$app_pid"
            fail "standalone under Xvfb" "stopped by itself within 4 s ($(why_status $?)): $(last_lines "$work/standalone.out")"
        else
            # Its window shows the editor: a picture from the X server, the face's size at
            # least and drawn (an empty window has a colour or two).
            shot="${DRIFT_OWL_STANDALONE_SCREENSHOT:-$work/standalone.png}"
            read -r shot_w shot_h shot_colours < <(limit 20 /usr/bin/python3 "$here/window-screenshot.py" "$app_pid" "$shot" 2>/dev/null || echo "0 0 0")
            if [ "${shot_w:-0}" -ge 850 ] && [ "${shot_h:-0}" -ge 663 ] && [ "${shot_colours:-0}" -ge 1000 ]; then
                pass "standalone window shows the editor"
            else
                fail "standalone window shows the editor" "window ${shot_w:-0} x ${shot_h:-0} with ${shot_colours:-0} colours"
            fi
            asked=$(limit 10 /usr/bin/python3 "$here/close-window.py" "$app_pid" 2>&1)
            for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
            if kill -0 "$app_pid" 2>/dev/null; then
                kill -KILL "$app_pid" 2>/dev/null
                wait "$app_pid" 2>/dev/null
                fail "standalone under Xvfb" "still running 10 s after its window was closed (windows asked: $asked)"
            else
                wait "$app_pid"
                status=$?
                if [ $status -eq 0 ]; then pass "standalone under Xvfb"
                else fail "standalone under Xvfb" "quit with $(why_status $status): $(last_lines "$work/standalone.out")"; fi
            fi
        fi
        app_pid=""
        unset DISPLAY
    fi
fi

finish
