// The back end's command table for the page: every command's name, where it
// runs and its arguments with their kinds, the plugin calls, the
// configuration keys and the argument-error texts; after it, the
// interfaces of the records the commands answer and what each command
// answers (CommandAnswers), from the records' field tables. Written by
// qm-command-table into the build folder (command-table.ts); do not edit it
// here. After changing a command row or an answer's field table, copy the
// build's file over this one:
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
  "events": [
    {
      "name": "download-progress"
    },
    {
      "name": "update-progress"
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

export type AppConfig = {
  kicad_path: string | null;
  kicad_version: string | null;
  installed_libraries: string[];
  recent_projects: string[];
  auto_update_app: boolean;
  auto_update_db: boolean;
  library_versions: Record<string, string>;
  installed_db: Record<string, InstalledDb>;
  import_link_mouser: boolean;
  import_link_digikey: boolean;
  import_field_lcsc: boolean;
};

export type InstalledDb = {
  version: string | null;
  updated_at: string | null;
  schema_version: string | null;
  min_client_version: string | null;
};

export type Part = {
  lcsc: number;
  category: string;
  subcategory: string;
  mfr: string;
  package: string;
  joints: number;
  manufacturer: string;
  description: string;
  datasheet: string;
  stock: number;
  unit_price: number | null;
  basic: boolean;
  preferred: boolean;
  has_cad: boolean;
  has_model: boolean;
  source: string;
  source_pn: string;
};

export type CategoryCount = {
  category: string;
  subcategory: string;
  count: number;
};

export type NameCount = {
  name: string;
  count: number;
};

export type CategoryFacet = {
  key: string;
  kind: string;
  unit: string | null;
  part_count: number;
};

export type ValueFacet = {
  value: string;
  count: number;
};

export type LibraryStatus = {
  key: string;
  installed: boolean;
  size_mb: number;
  path: string;
  damaged?: string;
};

export type AvailableLibraries = {
  libraries: LibraryInfo[];
  update_required: boolean;
  min_client_version: string | null;
};

export type LibraryInfo = {
  key: string;
  name: string;
  description: string;
  size_mb: number;
  parts_total: number;
  installed: boolean;
  updated_at: string;
  version: string | null;
  update_available: boolean;
  compatible: boolean;
  damaged?: string;
};

export type KicadInstall = {
  path: string;
  version: string;
  config_dir: string;
  lib_dir: string;
};

export type KicadProjectInfo = {
  valid: boolean;
  project_name: string | null;
  has_sym_table: boolean;
  has_fp_table: boolean;
};

export type ImportResult = {
  success: boolean;
  message: string;
};

export type PartDetail = {
  price: PriceTier[];
  attributes: Record<string, string>;
  symbol_ndjson: string | null;
  footprint_qmfp: string | null;
  model_title: string | null;
  model_transform: string | null;
  designator: string | null;
  has_model: boolean;
  detail_url: string | null;
  offers: PartOffer[];
};

export type PriceTier = {
  qty: number;
  price: number;
};

export type PartOffer = {
  source: string;
  pn: string;
  url: string | null;
};

export type AuthUser = {
  id: string;
  email: string;
  name: string;
  image: string | null;
};

export type SpecFilter = {
  key: string;
  values: string[];
  min: number | null;
  max: number | null;
};

export type UpdateHandle = {
  version: string;
  currentVersion: string;
  date: string | null;
  body: string | null;
  rawJson: unknown;
};

export type DownloadProgress = {
  key: string;
  phase: string;
  downloaded: number;
  total: number;
};

export type UpdateProgress = {
  event: string;
  data?: UpdateProgressData;
};

export type UpdateProgressData = {
  contentLength?: number;
  chunkLength?: number;
};

export interface CommandAnswers {
  get_app_config: AppConfig;
  save_app_config: null;
  add_recent_project: null;
  frontend_log: null;
  open_log_dir: null;
  get_debug_bundle: string;
  search_parts: Part[];
  get_part: Part | null;
  get_categories: CategoryCount[];
  get_packages: NameCount[];
  get_manufacturers: NameCount[];
  get_category_facets: CategoryFacet[];
  get_spec_value_facets: ValueFacet[];
  get_library_status: LibraryStatus;
  get_available_libraries: AvailableLibraries;
  download_library: null;
  delete_library: null;
  detect_kicad: KicadInstall | null;
  validate_kicad_project: KicadProjectInfo;
  list_kicad_projects: string[];
  import_part: ImportResult;
  get_part_detail: PartDetail;
  get_part_step: string | null;
  auth_sign_in: AuthUser;
  auth_session: AuthUser | null;
  auth_sign_out: null;
  auth_token: string | null;
}

export interface PluginAnswers {
  "dialog.open": unknown;
  "opener.openUrl": null;
  "process.relaunch": null;
  "updater.check": UpdateHandle | null;
  "updater.install": null;
}

export interface EventPayloads {
  "download-progress": DownloadProgress;
  "update-progress": UpdateProgress;
}
