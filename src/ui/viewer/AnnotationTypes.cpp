/*
 * Holds the active tool's size and opacity, both starting at 1.
 */
#include "ui/viewer/AnnotationTypes.h"

namespace annotationtool {
float currentSize = 1.0f;
float currentOpacity = 1.0f;
} // namespace annotationtool
