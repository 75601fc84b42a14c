// Element helpers of the XML text form of messages: each adds a child element under a parent,
// or reads one, with owned copies of the element name and text. Numbers are written and read
// independently of the process locale. A null parent, or a child that cannot be made, does
// nothing (the adders that return an element return null).
#pragma once

#include "foundations/XmlDocument.h"

#include <cstddef>
#include <cstdint>

XmlNode* XmlAddShort(XmlNode* node, const char* name, uint16_t value);
void XmlGetShort(XmlNode* node, const char* name, short* out);
XmlNode* XmlAddLong(XmlNode* node, const char* name, int value);
// The value (also stored in out), or 0 when the child or its text is missing.
int XmlGetLong(XmlNode* node, const char* name, int* out);
void XmlAddInt(XmlNode* node, const char* name, int value);
void XmlGetInt(XmlNode* node, const char* name, int* out);
// "%f": six digits after the point.
XmlNode* XmlAddDouble(XmlNode* node, const char* name, double value);
void XmlGetDouble(XmlNode* node, const char* name, double* out);
XmlNode* XmlAddString(XmlNode* node, const char* name, const char* text);
// Copies the child's text into out, bounded by size like every received text.
void XmlGetString(XmlNode* node, const char* name, char* out, size_t size);
XmlNode* XmlAddToken(XmlNode* node, const char* text);
void XmlGetToken(XmlNode* node, char* out, size_t size);
XmlNode* XmlAddUserCode(XmlNode* node, const char* text);
void XmlGetUserCode(XmlNode* node, char* out, size_t size);
XmlNode* XmlAddErrorCode(XmlNode* node, int value);
int XmlGetErrorCode(XmlNode* node, int* out);
