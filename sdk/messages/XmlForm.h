// The XML text form of a message, by its field table: a document whose root is "DATA", one child
// element per field named by its wire key (numbers in decimal, texts as they are), and a list as
// its count element followed by a container ("DepartList") with one element per entry ("Depart"),
// each holding the entry's fields. Written without the XML declaration.
#pragma once

#include "sdk/messages/FieldTable.h"

#include <string>

namespace codec {

// The text, or false when the document could not be made.
bool ToXmlText(const RecordSpec& spec, const void* record, std::string& text);
// Writes the text with its NUL into the caller's buffer of the given size: 1, or 0 when the
// document could not be made or the text does not fit (out then holds the empty text).
int ToXml(const RecordSpec& spec, const void* record, char* out, int size);
// Parses the text in place and fills the fields from the root's child elements, whatever the root
// is called; a missing element leaves its field as it was. Lists are not read. 1, or 0 when the
// text holds no element at all.
int FromXml(const RecordSpec& spec, char* text, int length, void* record);

} // namespace codec

#define QEL_XML_TO(Name)                                                                           \
    int Name##ToXml(const Name* message, char* text, int size) {                                   \
        return message ? ::codec::ToXml(k##Name##Spec, message, text, size) : 0;                   \
    }
#define QEL_XML_FROM(Name, spec)                                                                   \
    int Name##FromXml(char* text, int length, Name* message) {                                     \
        return message ? ::codec::FromXml(spec, text, length, message) : 0;                        \
    }
