<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>Application</name>
    <message>
        <source>Zandrel  2004  Tools Edition</source>
        <translation>Zandrel  2004  工具版</translation>
    </message>
</context>
<context>
    <name>BackgroundMusic</name>
    <message>
        <source>This installation comes with a background-music program of its own:</source>
        <translation>此安装目录带有自己的背景音乐程序：</translation>
    </message>
    <message>
        <source>It does not come with this software, and running it may put your computer and data at risk. Allow it to play the background music?</source>
        <translation>该程序并非本软件提供，运行它可能危及您的计算机和数据。是否允许运行该程序播放背景音乐？</translation>
    </message>
    <message>
        <source>Choosing “No” plays this software&apos;s own background music. Your choice is remembered.</source>
        <translation>选择“否”将播放本软件自带的背景音乐。您的选择将被记住。</translation>
    </message>
    <message>
        <source>Background music</source>
        <translation>背景音乐</translation>
    </message>
</context>
<context>
    <name>ErrorMessage</name>
    <message>
        <source>The operation failed: %1</source>
        <translation>操作未能完成：%1</translation>
    </message>
    <message>
        <source>Cannot read the file “%1”: %2</source>
        <translation>无法读取文件“%1”：%2</translation>
    </message>
    <message>
        <source>Cannot write the file “%1”: %2</source>
        <translation>无法写入文件“%1”：%2</translation>
    </message>
    <message>
        <source>Cannot create the folder “%1”: %2</source>
        <translation>无法创建文件夹“%1”：%2</translation>
    </message>
    <message>
        <source>The file “%1” is in UTF-16 and is not rewritten.</source>
        <translation>文件“%1”是 UTF-16 编码的，不能改写。</translation>
    </message>
    <message>
        <source>Cannot use the installation folder “%1”: %2</source>
        <translation>无法使用安装目录“%1”：%2</translation>
    </message>
    <message>
        <source>The installation names a path that may not be used: “%1”.</source>
        <translation>安装目录中的路径“%1”不可使用。</translation>
    </message>
    <message>
        <source>Cannot find the catalogue database “%1”.</source>
        <translation>找不到目录数据库“%1”。</translation>
    </message>
    <message>
        <source>Cannot read the catalogue database “%1”: %2</source>
        <translation>无法读取目录数据库“%1”：%2</translation>
    </message>
    <message>
        <source>“%1” is not a catalogue database (%2).</source>
        <translation>“%1”不是目录数据库（%2）。</translation>
    </message>
    <message>
        <source>The catalogue database “%1” is damaged (%2).</source>
        <translation>目录数据库“%1”已损坏（%2）。</translation>
    </message>
    <message>
        <source>The catalogue database&apos;s password is not valid.</source>
        <translation>目录数据库的密码无效。</translation>
    </message>
    <message>
        <source>The database engine failed: %1</source>
        <translation>数据库引擎出错：%1</translation>
    </message>
    <message>
        <source>The catalogue query failed: %1</source>
        <translation>查询目录数据库出错：%1</translation>
    </message>
    <message>
        <source>The catalogue database is not open.</source>
        <translation>目录数据库没有打开。</translation>
    </message>
    <message>
        <source>“%1” is not a valid integer.</source>
        <translation>“%1”不是有效的整数值。</translation>
    </message>
    <message>
        <source>The settings can be saved neither in “%1” nor in your own copy “%2”.</source>
        <translation>设置既不能保存到“%1”，也不能保存到您自己的副本“%2”。</translation>
    </message>
    <message>
        <source>The movie player&apos;s files are not installed.</source>
        <translation>找不到影片播放器的文件，请重新安装本软件。</translation>
    </message>
    <message>
        <source>Not enough memory.</source>
        <translation>内存不足。</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>未知错误</translation>
    </message>
</context>
<context>
    <name>Program</name>
    <message>
        <source>Open catalogue</source>
        <translation>打开目录</translation>
    </message>
    <message>
        <source>The catalogue opened last, “%1”, cannot be found: it holds no Database\Configure.mdb.</source>
        <translation>找不到上次打开的目录“%1”：其中没有 Database\Configure.mdb。</translation>
    </message>
    <message>
        <source>Choose the folder of the catalogue to open.</source>
        <translation>请选择要打开的目录所在的文件夹。</translation>
    </message>
    <message>
        <source>Open catalogue: choose the catalogue&apos;s folder</source>
        <translation>打开目录：请选择目录所在的文件夹</translation>
    </message>
    <message>
        <source>The folder “%1” holds no catalogue: Database\Configure.mdb is not in it.</source>
        <translation>文件夹“%1”中没有目录：其中找不到 Database\Configure.mdb。</translation>
    </message>
    <message>
        <source>Choose the folder that holds the catalogue&apos;s Database and Data folders.</source>
        <translation>请选择目录所在的文件夹，即含有 Database 和 Data 两个文件夹的那一个。</translation>
    </message>
    <message>
        <source>The catalogue “%1” cannot be found: it holds no Database\Configure.mdb. It has been taken off the list of recently opened catalogues.</source>
        <translation>找不到目录“%1”：其中没有 Database\Configure.mdb。它已从“最近打开”中删去。</translation>
    </message>
</context>
<context>
    <name>zandrel::app::TfrmAbout</name>
    <message>
        <source>(Tools Edition Build 1.36)</source>
        <translation>（工具版 Build 1.36）</translation>
    </message>
    <message>
        <source>System &amp;information</source>
        <translation>系统信息(&amp;I)</translation>
    </message>
    <message>
        <source>Support: %1</source>
        <translation>技术支持：%1</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>关闭(&amp;C)</translation>
    </message>
    <message>
        <source>Warning: this software is protected by copyright law and international treaties.</source>
        <translation>警告：本软件受著作权法和国际条约保护。</translation>
    </message>
    <message>
        <source>Copying or distributing all or part of it without permission</source>
        <translation>未经授权擅自复制或传播本软件的全部或部分，</translation>
    </message>
    <message>
        <source>brings civil and criminal liability.</source>
        <translation>将承担相应的民事和刑事法律责任。</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>关于 %1</translation>
    </message>
</context>
<context>
    <name>zandrel::app::TfrmMain</name>
    <message>
        <source>Narration off</source>
        <translation>关闭解说</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>后退</translation>
    </message>
    <message>
        <source>Forward</source>
        <translation>   前进   </translation>
    </message>
    <message>
        <source>Help</source>
        <translation>帮助</translation>
    </message>
    <message>
        <source>Exit</source>
        <translation>退出</translation>
    </message>
    <message>
        <source>Background music</source>
        <translation>背景音乐</translation>
    </message>
    <message>
        <source>Male narration</source>
        <translation>男声解说</translation>
    </message>
    <message>
        <source>Female narration</source>
        <translation>女声解说</translation>
    </message>
    <message>
        <source>Ask before exit</source>
        <translation>退出前提示</translation>
    </message>
    <message>
        <source>Options</source>
        <translation>选项</translation>
    </message>
    <message>
        <source>About</source>
        <translation>关于</translation>
    </message>
    <message>
        <source>Contents</source>
        <translation>目录</translation>
    </message>
    <message>
        <source>Search (advanced)</source>
        <translation>搜索（高级）</translation>
    </message>
    <message>
        <source>Enter the note&apos;s key&amp;words:</source>
        <translation>请输入钞票的关键词(&amp;W)：</translation>
    </message>
    <message>
        <source>&amp;Look for notes</source>
        <translation>搜索相关钞票(&amp;L)</translation>
    </message>
    <message>
        <source>Choose a note sample, then click “View”</source>
        <translation>请选择钞票票样后，单击“查看”</translation>
    </message>
    <message>
        <source>&amp;View the note</source>
        <translation>查看钞票(&amp;V)</translation>
    </message>
    <message>
        <source>No keyword has been entered yet. First enter keywords of the samples you are looking for (to find every sample of “US dollar 100”, for instance, enter the keyword “US dollar”, the keyword “100”, or “US dollar 100”), then click this button to search.</source>
        <translation>还没有输入需要查找的关键词，首先需要输入想查找的票样的相关关键词（例如，想查找“美元100元”面额的各种票样，可以输入“美元”关键词，“100”关键词，也可以输入“美元100”关键词），然后再单击此按钮执行搜索操作。</translation>
    </message>
    <message>
        <source>Enter keywords of the samples you are looking for, then search!</source>
        <translation>请输入需要查找的票样的相关关键词，然后再执行搜索操作！</translation>
    </message>
    <message>
        <source>No samples match the keyword “%1”. Enter other keywords of the samples you are looking for (to find every sample of “US dollar 100”, for instance, enter the keyword “US dollar”, the keyword “100”, or “US dollar 100”), then click this button to search.</source>
        <translation>找不到与输入搜索关键词“%1”相关的票样，重新需要输入想查找的票样的相关关键词（例如，想查找“美元100元”面额的各种票样，可以输入“美元”关键词，“100”关键词，也可以输入“美元100”关键词），然后再单击此按钮执行搜索操作。</translation>
    </message>
    <message>
        <source>Enter other keywords, then search again!</source>
        <translation>请重新输入其他相关关键词，然后再次执行搜索操作！</translation>
    </message>
    <message>
        <source>All currencies</source>
        <translation>所有币种</translation>
    </message>
    <message>
        <source>Search</source>
        <translation>搜索</translation>
    </message>
    <message>
        <source>System error</source>
        <translation>系统错误</translation>
    </message>
    <message>
        <source>The system&apos;s multimedia playback failed: the background music cannot play</source>
        <translation>操作系统多媒体播放出错，无法播放背景音乐</translation>
    </message>
    <message>
        <source>Narration on</source>
        <translation>打开解说</translation>
    </message>
    <message>
        <source>You are leaving “%1”. If you really want to leave, click “Yes”; otherwise click “No” to go back to what you were doing.</source>
        <translation>正在退出应用程序“%1”，如果确实想退出应用程序，则请单击“是”按钮，否则请单击“否”按钮，回到当前操作环境。</translation>
    </message>
    <message>
        <source>Do you really want to leave “%1”?</source>
        <translation>确实要退出应用程序“%1”吗？</translation>
    </message>
    <message>
        <source>Leave the program</source>
        <translation>退出应用程序</translation>
    </message>
    <message>
        <source>Pinyin and traditional/simplified matching</source>
        <translation>拼音/繁简匹配</translation>
    </message>
    <message>
        <source>Open catalogue…</source>
        <translation>打开目录…</translation>
    </message>
    <message>
        <source>Full screen</source>
        <translation>全屏</translation>
    </message>
    <message>
        <source>Leave full screen</source>
        <translation>退出全屏</translation>
    </message>
    <message>
        <source>Recently opened</source>
        <translation>最近打开</translation>
    </message>
    <message>
        <source>(none)</source>
        <translation>（无）</translation>
    </message>
</context>
</TS>
