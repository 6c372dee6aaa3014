/*
 * Hands out one shared RadarSource, set back to its defaults on each call.
 */
#include "clientshell/hud_radar_source.h"

const RadarSource& ReadRadarSource() {
    static RadarSource source;
    source = RadarSource();
    return source;
}
