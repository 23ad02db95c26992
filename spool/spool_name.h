// The names a ballot and its receipt take in the spool: unique across
// hosts and processes, so no ballot is ever placed over another.
#pragma once

#include <cstddef>
#include <ctime>

// The short host name: up to its first full stop, each character outside
// letters, digits and "-" made "_", at most HOST_NAME_KEPT of them.
constexpr std::size_t HOST_NAME_KEPT = 32;
void spool_host_name(char out[HOST_NAME_KEPT + 1]);

constexpr std::size_t SPOOL_NAME_SIZE = 128;

// "20270714T201503Z.host.4711.joe.DAT" for the save's time, host, process
// id and the name rule's file name; a counter above zero goes after the
// process id ("...4711.2.joe.DAT"). The receipt's name is the same with
// ".txt" for the file name's extension. False if a name would not fit.
bool spool_names(std::time_t saved, const char* host, long pid, int counter, const char* file_name,
                 char ballot[SPOOL_NAME_SIZE], char receipt[SPOOL_NAME_SIZE]);

// "2027-07-14T20:15:03Z".
constexpr std::size_t UTC_TIME_SIZE = 21;
void utc_time(std::time_t t, char out[UTC_TIME_SIZE]);
