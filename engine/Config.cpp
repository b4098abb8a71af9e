/*
 * Defines the shared run options, zeroed so Detruire starts at never, and the language flag,
 * initially French.
 */
#include "engine/Config.h"

TOptionsTravail options_travail{};
std::atomic<bool> Francais{true};
