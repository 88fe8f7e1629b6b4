// Windows event records.
#include "golden.h"
#include "models/events.h"

#include <gtest/gtest.h>

using golden::At;
using golden::ExpectGolden;

TEST(EventsGolden, AnEventKeepsTheTimeItWasLoggedAt) {
    models::EventLogEntry event;
    event.timeCreated = At("2025-02-28T23:59:59.9999999-05:30");
    event.provider = "Microsoft-Windows-Kernel-Power";
    event.eventId = 41;
    event.level = "Critical";
    event.message = "The system has rebooted without cleanly shutting down first.";
    event.category = "KernelPower";
    ExpectGolden(event, R"({
        "timeCreated": "2025-02-28T23:59:59.9999999-05:30",
        "provider": "Microsoft-Windows-Kernel-Power",
        "eventId": 41,
        "level": "Critical",
        "message": "The system has rebooted without cleanly shutting down first.",
        "category": "KernelPower"
    })");
}
