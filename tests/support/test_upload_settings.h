// The upload settings whole runs of the ballot are started with.
#pragma once

inline const char* TEST_SETTINGS =
    "board_name = Solar Flare\n"
    "board_phone = 555-0142-2027\n"
    "board_login = sunburn\n"
    "board_password = sum|mer\n"
    "upload_channel = #sunburn\n"
    "upload_bot = Helio\n";
