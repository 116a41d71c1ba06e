#pragma once
// One texture layer of a mesh material: lighting colours (read from layer 0 only), the layer's texture
// and how it is placed across the mesh. Layer 0 of each triangle type lives inside the mesh.

#include <cstdint>
#include <string>

#include "outside/velmar2dcg/AnchorInformation.h"

class CVideoTexture;

struct _AUX_RGBImageRec {
  int32_t sizeX = 0;
  int32_t sizeY = 0;
  unsigned char* data = nullptr;
};

constexpr unsigned kTextureRepeat = 0x2901;  // GL_REPEAT

struct MaterialProperties {
  float ambient[4] = {0.2f, 0, 0, 1};
  float diffuse[4] = {0.5f, 0, 0, 1};
  float specular[4] = {1, 0, 0, 1};
  float emission[4] = {0, 0, 0, 1};
  float shininess = 64;
  bool colorEnabled = true;
  int textureType = 0;
  _AUX_RGBImageRec* image = nullptr;
  uint32_t* textureName = nullptr;
  uint32_t reserved1[2] = {0, 0};
  CVideoTexture* videoTexture = nullptr;
  int bytesPerPixel = 0;
  bool rgbOrder = true;
  std::string textureFileName;
  float resizeX = 1;
  float resizeY = 1;
  float extentWidth = 1;
  float extentHeight = 1;
  float xOffset = 0;
  float yOffset = 0;
  float rotation = 0;
  float opacity = 0.5f;
  bool reflection = false;
  bool projected = false;
  bool extendFaceTextureToAll = false;
  unsigned mapping = kTextureRepeat;
  unsigned generationMode = 0;
  uint32_t reserved2 = 0;
  MaterialProperties* previousLayer = nullptr;
  MaterialProperties* nextLayer = nullptr;
  bool horizontalFlip = false;
  bool verticalFlip = false;
  int method = 1;
  AnchorInformation anchors{};  // the twelve anchors of a colour ramp, kept for the caller
  int anchorCount = 0;
  uint8_t reservedBlock[248] = {};
};
