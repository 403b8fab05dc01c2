#!/bin/sh
# busy-script.sh -- prints the headless script of the busy-game figures: games one after another for an hour.
#
# Every second: Space let go and an Enter tapped (a name entry waits for a held key's release before it
# reads the next, and it ends on the Enter), Space held again 100 ms on (the name entry lets go of every
# key), the player walking left and right in 150 ms steps, and key 1 tapped (it starts the next game from
# the menu). Key 1 is tapped, not held (a held 1 would be typed into a name for ever),
# and 100 ms apart from the Enter (a key found held is waited for, and keys let go meanwhile are missed).
echo "6000 tap 1"
i=0
while [ "$i" -lt 3600 ]; do
    echo "+100 release space"
    echo "+0 tap enter"
    echo "+100 press space"
    echo "+50 press left"
    echo "+150 release left"
    echo "+150 press right"
    echo "+150 release right"
    echo "+200 tap 1"
    i=$((i + 1))
done
