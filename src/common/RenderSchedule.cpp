/*
 * Hands every caller the same schedule, built on first use.
 */
#include "common/RenderSchedule.h"

RenderSchedule& CurrentRenderSchedule() {
    static RenderSchedule schedule;
    return schedule;
}
