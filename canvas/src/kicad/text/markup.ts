// The markup of KiCad texts: ~{…} overbar, _{…} subscript, ^{…} superscript,
// nested. Anything else, including a lone brace or a control character not
// followed by "{", is plain text; a group never closed runs to the end.

export class MarkupNode {
  is_root = false;
  subscript = false;
  superscript = false;
  overbar = false;
  text = "";
  children: MarkupNode[] = [];
}

const CONTROL: Record<string, keyof Pick<MarkupNode, "subscript" | "superscript" | "overbar">> = {
  _: "subscript",
  "^": "superscript",
  "~": "overbar",
};

export class Markup {
  readonly root: MarkupNode;

  constructor(public readonly text: string) {
    this.root = new MarkupNode();
    this.root.is_root = true;
    const stack: MarkupNode[] = [this.root];
    const emit = (s: string) => {
      if (!s) return;
      const node = new MarkupNode();
      node.text = s;
      stack[stack.length - 1].children.push(node);
    };
    let pending: string | undefined;
    let buffer = "";
    for (const c of text) {
      if (c === "{" && pending) {
        emit(buffer.slice(0, -1));
        buffer = "";
        const group = new MarkupNode();
        group[CONTROL[pending]] = true;
        stack[stack.length - 1].children.push(group);
        stack.push(group);
        pending = undefined;
        continue;
      }
      if (c === "}" && stack.length > 1) {
        emit(buffer);
        buffer = "";
        stack.pop();
        pending = undefined;
        continue;
      }
      buffer += c;
      if (c in CONTROL) pending = c;
      else if (c !== "{" && c !== "}") pending = undefined;
    }
    emit(buffer);
  }
}
