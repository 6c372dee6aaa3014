// Script animation trackers (built later).
#pragma once

class ScriptAnimTrackers {};
