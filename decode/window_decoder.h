// Expands one entry of methods 1 to 3 into OutputFile through WriteOutput.
#pragma once

void DecodeEntry();
