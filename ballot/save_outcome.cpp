/*
 * Defines the shared save outcome, NOT_TRIED with an empty reason until a save is attempted.
 */
#include "ballot/save_outcome.h"

SaveOutcome save_outcome = {SaveResult::NOT_TRIED, {}};
