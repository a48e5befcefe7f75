// The back end's command table for the page: every command's name, where it
// runs and its arguments with their kinds, the plugin calls, the
// configuration keys and the argument-error texts. Written by
// qm-command-table into the build folder (command-table.ts); do not edit it
// here. After changing a command row, copy the build's file over this one:
//   cp build/command-table.ts ui/src/lib/api/commandTable.ts
// ui/test/unit/commandTable.test.ts fails while the two differ.
export const COMMAND_TABLE = {
  "commands": [
    {
      "name": "get_app_config",
      "run": "in_place",
      "args": []
    },
    {
      "name": "save_app_config",
      "run": "in_place",
      "args": [
        {
          "key": "config",
          "kind": "configuration",
          "optional": false,
          "expected": "struct AppConfig"
        }
      ]
    },
    {
      "name": "add_recent_project",
      "run": "in_place",
      "args": [
        {
          "key": "dir",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        }
      ]
    },
    {
      "name": "frontend_log",
      "run": "in_place",
      "args": [
        {
          "key": "level",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        },
        {
          "key": "message",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        }
      ]
    },
    {
      "name": "open_log_dir",
      "run": "in_place",
      "args": []
    },
    {
      "name": "get_debug_bundle",
      "run": "in_place",
      "args": []
    },
    {
      "name": "search_parts",
      "run": "query",
      "args": [
        {
          "key": "query",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        },
        {
          "key": "library",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "minStock",
          "kind": "optional integer",
          "optional": true,
          "expected": "i64"
        },
        {
          "key": "limit",
          "kind": "optional integer",
          "optional": true,
          "expected": "i64"
        },
        {
          "key": "offset",
          "kind": "optional integer",
          "optional": true,
          "expected": "i64"
        },
        {
          "key": "sort",
          "kind": "optional word",
          "optional": true,
          "expected": "a string",
          "words": [
            "stock_desc",
            "stock_asc",
            "price_asc",
            "price_desc",
            "lcsc_asc",
            "mpn_asc"
          ]
        },
        {
          "key": "manufacturer",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "category",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "subcategory",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "package",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "specFilters",
          "kind": "filter list",
          "optional": true,
          "expected": "a sequence"
        },
        {
          "key": "generation",
          "kind": "optional integer",
          "optional": true,
          "expected": "i64"
        }
      ]
    },
    {
      "name": "get_part",
      "run": "query",
      "args": [
        {
          "key": "lcsc",
          "kind": "integer",
          "optional": false,
          "expected": "i64"
        },
        {
          "key": "library",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        }
      ]
    },
    {
      "name": "get_categories",
      "run": "query",
      "args": [
        {
          "key": "library",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "query",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "manufacturer",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "package",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "specFilters",
          "kind": "filter list",
          "optional": true,
          "expected": "a sequence"
        },
        {
          "key": "generation",
          "kind": "optional integer",
          "optional": true,
          "expected": "i64"
        }
      ]
    },
    {
      "name": "get_packages",
      "run": "query",
      "args": [
        {
          "key": "library",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "query",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "manufacturer",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "category",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "subcategory",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "specFilters",
          "kind": "filter list",
          "optional": true,
          "expected": "a sequence"
        },
        {
          "key": "generation",
          "kind": "optional integer",
          "optional": true,
          "expected": "i64"
        }
      ]
    },
    {
      "name": "get_manufacturers",
      "run": "query",
      "args": [
        {
          "key": "library",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "query",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "category",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "subcategory",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "package",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "specFilters",
          "kind": "filter list",
          "optional": true,
          "expected": "a sequence"
        },
        {
          "key": "generation",
          "kind": "optional integer",
          "optional": true,
          "expected": "i64"
        }
      ]
    },
    {
      "name": "get_category_facets",
      "run": "query",
      "args": [
        {
          "key": "library",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "category",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        },
        {
          "key": "subcategory",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "generation",
          "kind": "optional integer",
          "optional": true,
          "expected": "i64"
        }
      ]
    },
    {
      "name": "get_spec_value_facets",
      "run": "query",
      "args": [
        {
          "key": "library",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "key",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        },
        {
          "key": "query",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "manufacturer",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "category",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "subcategory",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "package",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "specFilters",
          "kind": "filter list",
          "optional": true,
          "expected": "a sequence"
        },
        {
          "key": "generation",
          "kind": "optional integer",
          "optional": true,
          "expected": "i64"
        }
      ]
    },
    {
      "name": "get_library_status",
      "run": "in_place",
      "args": [
        {
          "key": "key",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        }
      ]
    },
    {
      "name": "get_available_libraries",
      "run": "task",
      "args": []
    },
    {
      "name": "download_library",
      "run": "task",
      "args": [
        {
          "key": "key",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        }
      ]
    },
    {
      "name": "delete_library",
      "run": "task",
      "args": [
        {
          "key": "key",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        }
      ]
    },
    {
      "name": "detect_kicad",
      "run": "in_place",
      "args": []
    },
    {
      "name": "validate_kicad_project",
      "run": "in_place",
      "args": [
        {
          "key": "dir",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        }
      ]
    },
    {
      "name": "list_kicad_projects",
      "run": "in_place",
      "args": [
        {
          "key": "dir",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        }
      ]
    },
    {
      "name": "import_part",
      "run": "task",
      "args": [
        {
          "key": "lcscId",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        },
        {
          "key": "scope",
          "kind": "word",
          "optional": false,
          "expected": "a string",
          "words": [
            "project",
            "global"
          ]
        },
        {
          "key": "projectDir",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "symbolText",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        },
        {
          "key": "symbolName",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        },
        {
          "key": "footprintText",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        },
        {
          "key": "footprintName",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        },
        {
          "key": "hasModel",
          "kind": "boolean",
          "optional": false,
          "expected": "a boolean"
        }
      ]
    },
    {
      "name": "get_part_detail",
      "run": "task",
      "args": [
        {
          "key": "lcsc",
          "kind": "integer",
          "optional": false,
          "expected": "i64"
        },
        {
          "key": "source",
          "kind": "optional word",
          "optional": true,
          "expected": "a string",
          "words": [
            "jlc",
            "mouser",
            "digikey"
          ]
        },
        {
          "key": "sourcePn",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        }
      ]
    },
    {
      "name": "get_part_step",
      "run": "task",
      "args": [
        {
          "key": "lcsc",
          "kind": "integer",
          "optional": false,
          "expected": "i64"
        },
        {
          "key": "source",
          "kind": "optional word",
          "optional": true,
          "expected": "a string",
          "words": [
            "jlc",
            "mouser",
            "digikey"
          ]
        }
      ]
    },
    {
      "name": "auth_sign_in",
      "run": "task",
      "args": []
    },
    {
      "name": "auth_session",
      "run": "task",
      "args": []
    },
    {
      "name": "auth_sign_out",
      "run": "task",
      "args": []
    },
    {
      "name": "auth_token",
      "run": "task",
      "args": []
    }
  ],
  "plugins": [
    {
      "name": "dialog.open",
      "args": [
        {
          "key": "directory",
          "kind": "boolean",
          "optional": false,
          "expected": "a boolean"
        },
        {
          "key": "multiple",
          "kind": "boolean",
          "optional": false,
          "expected": "a boolean"
        },
        {
          "key": "title",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        },
        {
          "key": "defaultPath",
          "kind": "optional text",
          "optional": true,
          "expected": "a string"
        }
      ]
    },
    {
      "name": "opener.openUrl",
      "args": [
        {
          "key": "url",
          "kind": "text",
          "optional": false,
          "expected": "a string"
        }
      ]
    },
    {
      "name": "process.relaunch",
      "args": []
    },
    {
      "name": "updater.check",
      "args": []
    },
    {
      "name": "updater.install",
      "args": []
    }
  ],
  "config_keys": [
    "kicad_path",
    "kicad_version",
    "installed_libraries",
    "recent_projects",
    "auto_update_app",
    "auto_update_db",
    "library_versions",
    "installed_db",
    "import_link_mouser",
    "import_link_digikey",
    "import_field_lcsc"
  ],
  "messages": {
    "invalid_args": "invalid args `{key}` for command `{command}`: {reason}",
    "missing_key": "command {command} missing required key {key}",
    "invalid_type": "invalid type: {found}, expected {expected}",
    "command_not_found": "Command {command} not found",
    "plugin_not_allowed": "plugin {name} is not allowed"
  }
} as const;
