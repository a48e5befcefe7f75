// Entry of the separately loaded page script /quillmar-canvas.js: loading it
// defines the qm-part-preview element.
import { registerPartPreview } from "./part-preview.ts";

registerPartPreview();
