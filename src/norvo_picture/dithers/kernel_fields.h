// The kernel part of the grey and colour diffusion engines' stored forms, in stored order: "matrix",
// "divisor", "matrixHeight", "matrixWidth", "startingOffset", then the shift flag under the engine's
// own key. Every key is required with its JSON kind.
#pragma once

#include "norvo_picture/dithers/dither_json.h"

namespace qp::KernelFields {

template <class Engine>
void read(const nlohmann::ordered_json& map, Engine& k, bool Engine::*shift, const char* shiftKey) {
    auto m = map.find("matrix");
    k.matrix = DitherJson::readIntTable(m == map.end() ? nlohmann::ordered_json() : *m, "matrix", "weight");
    k.divisor = DitherJson::readInt(map, "divisor");
    k.matrixHeight = DitherJson::readInt(map, "matrixHeight");
    k.matrixWidth = DitherJson::readInt(map, "matrixWidth");
    k.startingOffset = DitherJson::readInt(map, "startingOffset");
    k.*shift = DitherJson::readBool(map, shiftKey);
}

template <class Engine>
void write(nlohmann::ordered_json& j, const Engine& k, bool Engine::*shift, const char* shiftKey) {
    j["matrix"] = DitherJson::intTableJson(k.matrix);
    j["divisor"] = k.divisor;
    j["matrixHeight"] = k.matrixHeight;
    j["matrixWidth"] = k.matrixWidth;
    j["startingOffset"] = k.startingOffset;
    j[shiftKey] = k.*shift;
}

}  // namespace qp::KernelFields
